/*
 * Fits the general operation inquiry to the sales kinds 9 to 14. The constructor merges a second
 * set of designed widgets into the base window, and KindItems ties the menu actions to their kind
 * codes. AddToolButtons builds the buttons, then sets range and filter and loads the first rows.
 * Later clicks reach ItemsButtonClick, which opens a detail of the current row or runs the search
 * again. The checked state of the status and kind menus is shared by these steps: UpdateKindMenu
 * corrects it, and ApplyCaption and UpdateDeleteButton read it afterwards.
 */
#include "app/records/ui/QuenzInfoOperacionesVentasForm.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>

#include "app/records/core/DocumentActions.h"
#include "app/records/core/OperationRules.h"
#include "app/records/ui/PaymentPanel.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_QuenzInfoOperacionesVentasForm.h"
#include "ui_QuenzInfoOperacionesForm.h"

namespace tarvel::records {

namespace {

using data::TVariant;

// Reads the bytes as UTF-8, so accented captions survive the conversion.
QString Qv(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TQuenzInfoOperacionesVentasForm::TQuenzInfoOperacionesVentasForm(QWidget* owner)
    : TQuenzInfoOperacionesForm(owner), ventasUi(std::make_unique<Ui::TQuenzInfoOperacionesVentasForm>()) {
  // Both setups work on the same widget, and the second may bring its own size and title. The base
  // window's values are saved first and put back after setupUi.
  const QRect keep = geometry();
  const QString title = windowTitle();
  ventasUi->setupUi(this);
  setGeometry(keep);
  setWindowTitle(title);
  // The kind items in this window's order; the purchase-side items hidden.
  operacionesUi->TipoInventario->insertAction(operacionesUi->Title_Cargo, ventasUi->Title_Pedidos);
  // insertAction places an item before the one named first, so orders stand ahead of Title_Cargo
  // and lay-aways ahead of N1.
  operacionesUi->TipoInventario->insertAction(operacionesUi->N1, ventasUi->Title_Apartados);
  // The added items join the base's group, so its selection rule covers them together with the
  // base's own kinds.
  for (QAction* a : {ventasUi->Title_Pedidos, ventasUi->Title_Apartados}) a->setActionGroup(FKindGroup);
  operacionesUi->Title_Requisiciones->setVisible(false);
  operacionesUi->Title_Solicita->setVisible(false);
  operacionesUi->Menu_Pendientes->setChecked(false);
  HeaderPagos =
      SetUpPaymentParts(ventasUi->PanelPago, ventasUi->ListaFormaPago, ventasUi->Panel1, ventasUi->B_OkPago001);
}

// Defined here, where the generated Ui class is complete; the header has just a forward
// declaration, which unique_ptr cannot delete.
TQuenzInfoOperacionesVentasForm::~TQuenzInfoOperacionesVentasForm() = default;

// The base runs first, so the sales values below replace whatever defaults it has set.
void TQuenzInfoOperacionesVentasForm::FormCreate() {
  TQuenzInfoOperacionesForm::FormCreate();
  WindowTitle = "Información de Ventas";
  operacionesUi->Menu_MonedaOriginal->setChecked(true);
  // Cleared before the loop so that no kind set by the base remains; what is left is exactly 9 to
  // 14, the codes KindItems lists.
  AllowedKinds.reset();
  for (int k = 9; k <= 14; ++k) AllowedKinds.set(k);
  EnabledStatuses = {.Pending = true, .Processed = true, .Transit = false};
}

// The one table that joins menu actions to kind codes; checking, enabling and the window title
// loop over it. Several actions belong to the base window and carry other names: Title_Cargo, for
// instance, stands for invoices (11). A new kind also needs its bit in AllowedKinds, a caption in
// AddToolButtons and an entry in FillChoiceItems.
std::vector<std::pair<QAction*, int>> TQuenzInfoOperacionesVentasForm::KindItems() const {
  return {{operacionesUi->Title_Transferencia, 9}, {ventasUi->Title_Pedidos, 10},     {operacionesUi->Title_Cargo, 11},
          {operacionesUi->Title_Descargo, 12},     {operacionesUi->Title_Ajuste, 13}, {ventasUi->Title_Apartados, 14}};
}

// ---- picker ----

void TQuenzInfoOperacionesVentasForm::SetPickerSettings(const shell::TDocumentPickerSettings& S) {
  ApplyPickerSettings(S);
}

// Returns nothing itself; the outcome is read through PickedDocument, which asks the base for the
// picked row.
void TQuenzInfoOperacionesVentasForm::RunPicker() { RunInquiry(nullptr, true, "", ""); }

std::optional<shell::TPickedDocument> TQuenzInfoOperacionesVentasForm::PickedDocument() const {
  return PickedRow();
}

// ---- menus and buttons ----

void TQuenzInfoOperacionesVentasForm::AddToolButtons(QWidget*, QToolBar* Bar, int) {
  // Gives the actions their sales captions. This precedes the rest because ApplyCaption later
  // takes the window title from these same action texts.
  TakeKindCaptions({{operacionesUi->Title_Transferencia, "Menu_Presupuestos", "&Presupuestos"},
                    {ventasUi->Title_Pedidos, "Menu_Pedidos", "&Pedidos"},
                    {operacionesUi->Title_Cargo, "Menu_Facturas", "&Facturas"},
                    {operacionesUi->Title_Descargo, "Menu_Devoluciones", "&Devoluciones"},
                    {operacionesUi->Title_Ajuste, "Menu_NotasdeEntrega", "&Notas de Entrega"},
                    {ventasUi->Title_Apartados, "Menu_Apartados", "&Apartados"}});
  // The button is created even when it is to be hidden; HideKindButton affects its visibility
  // alone.
  if (QAction* tipo = AddKindButton(Bar)) tipo->setVisible(!HideKindButton);
  if (ShowDeleteButton) {
    QToolButton* b = AddPlainButton(Bar, "Boton_Borrar", "&Borrar", "Borrar transacción", TToolImage::Delete);
    // Tag 0 goes with deleting and tag 1 with voiding; UpdateDeleteButton changes tag and caption
    // together. The click passes the button on as sender.
    ui::SetTag(b, 0);
    connect(b, &QToolButton::clicked, this, [this, b] { shell::RunHandler([this, b] { DeleteButtonClick(b); }); });
  }
  if (ShowHistoryButton) {
    QToolButton* b = AddPlainButton(Bar, "Boton_Historico", "&Histórico", "Histórico", TToolImage::ArchivedPeriod);
    connect(b, &QToolButton::clicked, this, [this, b] { shell::RunHandler([this, b] { SelectHistoryPeriod(b); }); });
  }
  // Of the six sales kinds, returns (12) are the one that does not turn this on alone: InitialKind
  // 12 passes false unless TransitVisible is set.
  SetUpChoiceItems(TransitVisible || InitialKind == 9 || InitialKind == 10 || InitialKind == 11 ||
                   InitialKind == 13 || InitialKind == 14);
  // Range and filter come before the reload, so the first rows fetched already obey both; the list
  // is emptied in between.
  ApplySearchRange();
  BuildDocumentFilter();
  ListItems->clear();
  ReloadFromFirst(true);
  // The currency choice is offered only when the session works with currencies. ApplyCaption
  // repeats this test on later refreshes.
  const bool currencies = shell::SessionSettings().FlagMonedas;
  for (QAction* a :
       {operacionesUi->Raya_Moneda, operacionesUi->Menu_MonedaOriginal, operacionesUi->Menu_MonedaNacional})
    a->setVisible(currencies);
}

// Matches the button to the checked status. It does nothing when the toolbar was built without the
// button, and in training mode the button stays hidden.
void TQuenzInfoOperacionesVentasForm::UpdateDeleteButton(const char* DeleteCaption) {
  QToolButton* b = DeleteButton();
  if (!b) return;
  b->setVisible((operacionesUi->Menu_Pendientes->isChecked() || operacionesUi->Menu_Transito->isChecked()) &&
                !shell::SessionSettings().ModoEntrenamiento);
  // Each call leaves the button disabled, even if the caption does not change; enabling it again
  // is not done in this method.
  b->setEnabled(false);
  // When the pending item is hidden, the caption, tool tip and tag keep their earlier values.
  if (operacionesUi->Menu_Pendientes->isVisible()) {
    if (operacionesUi->Menu_Pendientes->isChecked()) {
      b->setToolTip(QStringLiteral("Borrar transacción"));
      b->setText(QString::fromUtf8(DeleteCaption));
      ui::SetTag(b, 0);
    } else {
      // This branch is reached for each status other than pending, although the visibility test
      // above shows the button here just for transit.
      b->setToolTip(QStringLiteral("Anular transacción"));
      b->setText(QStringLiteral("&Anular"));
      ui::SetTag(b, 1);
    }
  }
}

// Brings the kind items in line with the checked status. Pending ties the window to InitialKind,
// transit and voided exclude invoices and returns, and processed opens the allowed kinds.
void TQuenzInfoOperacionesVentasForm::UpdateKindMenu() {
  if (operacionesUi->Menu_Pendientes->isChecked())
    for (auto [a, code] : KindItems()) a->setChecked(code == InitialKind);
  if (operacionesUi->Menu_Transito->isChecked() || operacionesUi->Menu_Anuladas->isChecked()) {
    operacionesUi->Title_Transferencia->setEnabled(true);
    ventasUi->Title_Pedidos->setEnabled(true);
    // Which of these two is offered depends on the starting kind: 11 or 13 enables both, 14
    // enables just lay-aways, and 9, 10 or 12 enables neither.
    operacionesUi->Title_Ajuste->setEnabled(InitialKind == 11 || InitialKind == 13);
    ventasUi->Title_Apartados->setEnabled(InitialKind == 11 || InitialKind == 13 || InitialKind == 14);
    const bool any = operacionesUi->Title_Transferencia->isChecked() || ventasUi->Title_Pedidos->isChecked() ||
                     operacionesUi->Title_Ajuste->isChecked() || ventasUi->Title_Apartados->isChecked();
    // Invoices and returns are switched off below, so if one of them was the selection another
    // kind must take over: quotes if that item is visible, otherwise lay-aways if visible.
    if (!any) {
      if (operacionesUi->Title_Transferencia->isVisible())
        operacionesUi->Title_Transferencia->setChecked(true);
      else if (ventasUi->Title_Apartados->isVisible())
        ventasUi->Title_Apartados->setChecked(true);
    }
    for (QAction* a : {operacionesUi->Title_Cargo, operacionesUi->Title_Descargo}) {
      a->setChecked(false);
      a->setEnabled(false);
    }
  } else {
    // With InitialKind 10 and pending checked, orders alone are enabled. With processed checked,
    // the kinds in AllowedKinds are, which after FormCreate means 9 to 14.
    for (auto [a, code] : KindItems())
      a->setEnabled(AllowedKinds.test(code) && (operacionesUi->Menu_Procesadas->isChecked() || InitialKind == code));
  }
  UpdateDeleteButton("B&orrar");
}

// Common handler for the toolbar, the detail menu and the kind menu. Tags 50 and 51 open details,
// 60 does nothing, and the rest run a new search.
void TQuenzInfoOperacionesVentasForm::ItemsButtonClick(QObject* Sender) {
  auto* action = qobject_cast<QAction*>(Sender);
  // Kind items are recognised by membership in the menu, so they lead to a search whatever tag
  // they hold.
  const bool menuItem = action && operacionesUi->TipoInventario->actions().contains(action);
  const int tag = ui::TagOf(Sender);
  if (!menuItem && tag == 50) {
    const RegUnicoOperacion* r = CurrentRow();
    // Stays false without a current row; a factor of 10000 gives false and 10001 gives true.
    const bool foreign = r && r->ExchangeFactor != 0 && r->ExchangeFactor > 10000;
    ShowDocumentLines(operacionesUi->Menu_MonedaNacional->isChecked(), operacionesUi->Menu_Transito->isChecked(), true,
                      foreign);
  } else if (!menuItem && tag == 51) {
    // CanShowPayments shows the refusal message itself, so nothing more is needed when it returns
    // false.
    if (CanShowPayments()) ShowPaymentDetail(false);
  } else if (!menuItem && tag == 60) {
    // nothing
  } else {
    BusquedaButton1Click(this);
    // The search may have replaced the row the detail button referred to, so the button is
    // disabled. LayoutControls is set once BuildColumnList has run.
    if (LayoutControls && DetalleButton) DetalleButton->setEnabled(false);
  }
  UpdateDeleteButton("&Borrar");
}

bool TQuenzInfoOperacionesVentasForm::ApplyCaption() {
  // Must come first: it can change the checked kind, which the voided item's visibility and
  // SelectedKind depend on.
  UpdateKindMenu();
  const int status = SelectedStatus(true);
  // Voided documents can be chosen for quotes, orders, delivery notes and lay-aways; with invoices
  // or returns checked the item is hidden.
  operacionesUi->Menu_Anuladas->setVisible(
      operacionesUi->Title_Transferencia->isChecked() || operacionesUi->Title_Ajuste->isChecked() ||
      ventasUi->Title_Pedidos->isChecked() || ventasUi->Title_Apartados->isChecked());
  const int kind = SelectedKind();
  std::string title;
  // The title stays empty when no kind matches. Such a kind goes to InquiryCaption as 0, and the
  // shared mode is then left as it was.
  for (auto [a, code] : KindItems())
    if (code == kind) title = shell::MenuCaptionToTitle(a->text().toStdString(), false, U'&');
  WindowTitle = InquiryCaption(kind >= 9 && kind <= 14 ? kind : 0, title, status, HistoryPeriodText);
  if (kind >= 9 && kind <= 14) SetSharedMode(ModuleSharesDocuments(kind) ? 1 : 0);
  setWindowTitle(Qv(WindowTitle));
  const bool currencies = shell::SessionSettings().FlagMonedas;
  for (QAction* a :
       {operacionesUi->Raya_Moneda, operacionesUi->Menu_MonedaOriginal, operacionesUi->Menu_MonedaNacional})
    a->setVisible(currencies);
  GetUserRange(UserLow, UserHigh);
  return true;
}

void TQuenzInfoOperacionesVentasForm::UpdateSearchControls() { ShowSearchBoxUpTo(5); }

std::string TQuenzInfoOperacionesVentasForm::CurrentIndexName() { return DocumentSearchIndexName(); }

// Puts the series before the number for invoices and returns: series "A" and document "00123" show
// as "A00123". Kind and series come from the table's current record, so Table must stand on the
// row being drawn. Other fields and kinds pass unchanged, as do tables without a series field.
std::string TQuenzInfoOperacionesVentasForm::PlainCellText(const std::string& Value, data::TField* Field) {
  const int kind = Table->FieldByName("FTI_TIPO")->AsInteger();
  if ((kind == kOpInvoice || kind == kOpSalesReturn) && Field->FieldName() == "FTI_DOCUMENTO" &&
      Table->FindField("FTI_SERIE") != nullptr)
    return Table->FieldByName("FTI_SERIE")->AsString() + Value;
  return Value;
}

// With the original currency checked the stored amount is returned; otherwise it is multiplied by
// the current record's exchange factor, so 100 at a factor of 2.5 gives 250.
Currency TQuenzInfoOperacionesVentasForm::CurrencyCellValue(data::TField* Field) {
  if (operacionesUi->Menu_MonedaOriginal->isChecked()) return Field->AsCurrency();
  return CurrencyTimes(Table->FieldByName("FTI_FACTORCAMBIO")->AsCurrency(), Field->AsCurrency());
}

// The tags set here are the numbers ItemsButtonClick tests, so the two places must change
// together.
void TQuenzInfoOperacionesVentasForm::BuildDetailMenu() {
  ToolMenu->addAction(ventasUi->Menu_Detalledocumento);
  ui::SetTag(ventasUi->Menu_Detalledocumento, 50);
  QAction* pay = ToolMenu->addAction(QStringLiteral("&Detalle de Pago"));
  ui::SetTag(pay, 51);
}

// List 0 holds the document kinds used by the FTI_TIPO column; other lists, such as 1 for the
// status column, are left to the base.
void TQuenzInfoOperacionesVentasForm::FillChoiceItems(ui::TwwDBComboBox* Combo, int ListKind) {
  if (ListKind != 0) {
    TQuenzInfoOperacionesForm::FillChoiceItems(Combo, ListKind);
    return;
  }
  QStringList items;
  // Nine blanks fill positions 0 to 8, so an item's position equals its kind code: quotes fall on
  // 9 and lay-aways on 14. The names below must keep that order.
  for (int i = 0; i <= 8; ++i) items << QString();
  for (const auto& [name, fallback] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Menu_Presupuestos", "&Presupuestos"},
           {"Menu_Pedidos", "&Pedidos"},
           {"Menu_Facturas", "&Facturas"},
           {"Menu_Devoluciones", "&Devoluciones"},
           {"Menu_NotasdeEntrega", "&Notas de Entrega"},
           {"Menu_Apartados", "&Apartados"}})
    items << Qv(MenuTitle(name, fallback));
  Combo->SetItems(items);
}

void TQuenzInfoOperacionesVentasForm::BuildColumnList() {
  // Starts from a clean state: fields hidden earlier become visible again, and both lists are
  // emptied so that a rebuild does not repeat columns.
  for (int i = 0; i < Table->FieldCount(); ++i) Table->Fields()[i]->SetVisible(true);
  FColumns.clear();
  FColumnList.clear();
  const std::string lookup = "F";
  if (ShowKindColumn) AddColumn(ckChoiceList, "", "", "", "", 0, 0, "Tipo de Transacción", "", "FTI_TIPO");
  AddColumn(ckTextEdit, "", "", "", "", 0, 0, "Documento", "", "FTI_DOCUMENTO");
  AddColumn(ckTextEdit, "", "", "", "", 0, 30, "Persona Contacto", "", "FTI_PERSONACONTACTO");
  {
    // The column appears if the lookup table has rows and bit 2 is set in the user's first invoice
    // option: 6 passes, 5 does not. empty starts as true and find adds no entry, so missing data
    // leaves the column out.
    bool empty = true;
    OpenLookupTable("Sautorizados", "", empty);
    const auto& modules = shell::UserModuleGlobals().Modulos;
    const auto invoices = modules.find(kOpInvoice);
    if (!empty && invoices != modules.end() && invoices->second.Valores[0] & 2) {
      // Turns a name such as "AUTORIZADOS" into "Autorizados"; the empty check protects the access
      // to the first character.
      QString caption = Qv(shell::SessionSettings().NameAutorizados).toLower();
      if (!caption.isEmpty()) caption[0] = caption[0].toUpper();
      AddColumn(ckLookup, "", "FCA_CODIGO", "FCA_DESCRIPCION;FCA_CODIGO", "Sautorizados", 0, 40,
                caption.toStdString(), "", "FTI_AUTORIZADOS");
    }
  }
  AddColumn(ckLookup, "", "FC_CODIGO", "FC_DESCRIPCION;FC_CODIGO", "Sclientes", 0, 0,
            MenuTitle("Menu_Clientes", "&Clientes"), "", "FTI_RESPONSABLE");
  AddColumn(ckTextEdit, "", "", "", "", 0, 40, shell::SessionSettings().NameClasificacion, "", "FTI_DESCRIPCLASIFY");
  if (ShowStatusColumn) AddColumn(ckChoiceList, "", "", "", "", 1, 0, "Status     ", "", "FTI_STATUS");
  AddColumn(ckDateEdit, "", "", "", "", 0, 0, "Fecha de Emisión", "", "FTI_FECHAEMISION");
  // The due date is listed just while transit is among the checked statuses, so the column set
  // depends on the status at the time of building.
  if (CheckedStatuses.Transit)
    AddColumn(ckDateEdit, "", "", "", "", 0, 0, "Fecha de Vencimiento", "", "FTI_FECHAVENCIDO");
  AddSourceWarehouseColumn();
  AddColumn(ckLookup, "", "FV_CODIGO", "FV_DESCRIPCION;FV_CODIGO", "Svendedores", 0, 0,
            MenuTitle("Menu_Vendedores", "&Vendedores"), "", "FTI_VENDEDORASIGNADO");
  AddColumn(ckLookup, "CODIGO", "Code", "Nombre;Code;Descripcion", "Susuarios", 0, 40, "Usuario", "", "FTI_USER");
  AddColumn(ckLookup, "", "FM_CODE", "FM_DESCRIPCION;FM_CODE", "Smoneda", 0, 0, MenuTitle("Menu_Monedas", "&Monedas"),
            "", "FTI_MONEDA");
  AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "No. Items", "", "FTI_TOTALITEMS");
  AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Total Bruto", "", "FTI_TOTALPRECIO");
  AddColumn(ckCheckBox, "", "", "", "", 0, 20, "Items Guardados.", "", "FTI_UPDATEITEMS");
  AddColumn(ckTextEdit, "", "", "", "", 0, 0, "Documento Origen", "", "FTI_DOCUMENTOORIGEN");
  // Points at a member of this form, so the list lives as long as the pointer's user; rebuilding
  // refills the same object.
  LayoutControls = &FColumnList;
}

// ---- payments ----

bool TQuenzInfoOperacionesVentasForm::CanShowPayments() {
  // Lay-aways qualify in whatever status, invoices and returns once processed. Having no current
  // row counts as a refusal and shows the same message.
  const RegUnicoOperacion* r = CurrentRow();
  const bool can = r && (r->Kind == kOpLayAway || ((r->Kind == kOpInvoice || r->Kind == kOpSalesReturn) &&
                                                   r->Status == kStatusProcessed));
  if (!can) ShowStandardMessage(9);
  return can;
}

// ---- void ----

void TQuenzInfoOperacionesVentasForm::VoidDocument() {
  const RegUnicoOperacion* row = CurrentRow();
  if (!row) return;
  // Keeps the row's position in the list as text, taken before the action runs.
  FSelectedKey = std::to_string(ListItems->currentRow());
  // The number is copied out and captured by value, so the action does not depend on the row
  // pointer, which a reload could leave invalid.
  const std::int32_t number = row->InternalNumber;
  LongMoveShown = false;
  RunDocumentAction([number](const std::function<void(int, int)>& progress) {
    TVoidHooks hooks;
    hooks.Progress = progress;
    hooks.DeliveryNoteTitle = MenuTitle("Menu_NotasdeEntrega", "&Notas de Entrega");
    // Yes is the one answer that confirms; No, Cancel or closing the dialog returns false.
    hooks.ConfirmPayments = [](const std::string& question) {
      return ui::MessageDlg(Qv(question), ui::TMsgDlgType::mtWarning, ui::mbYes | ui::mbNo | ui::mbCancel) ==
             ui::mrYes;
    };
    return static_cast<int>(VoidSalesDocument(number, hooks).Result);
  });
}

}  // namespace tarvel::records

#include "moc_QuenzInfoOperacionesVentasForm.cpp"
