/*
 * Drives the options window for the client and supplier reports, where one class serves both
 * entities and each report kind. The opener gives kind and entity once through CreateReporte, and
 * SetupReportWindow then decides from them, the session settings, the list layouts and the tables
 * which controls appear, what they say and where they sit. A separate filter window, reached
 * through a shared accessor, is built with the setup and deleted on close, and it adds its own
 * values whenever the choices are gathered. At run time ExtraRunChecks either serves labels and
 * retention vouchers itself or lets the run go on, in which case FillReportBlock packs the choices
 * into the report block.
 */
#include "app/reports/ui/QuenzSelectReportesClientesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/reports/core/RetentionDocuments.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltroClientesForm.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzSelectReportesClientesForm.h"

namespace tarvel::reports {

namespace {

// One catalogue row. Item and Caption go to the menu title lookup that names the window, and Help
// becomes its help context. The catalogue is indexed first by entity (0 clients, 1 suppliers) and
// then by report kind, so the order of the rows is part of their meaning.
struct TClientReportEntry {
  const char* Item;
  const char* Caption;
  int Help;
};

// The report catalogue by kind: clients, then suppliers (null item: not
// offered; kind 4 keeps the caption of kind 3).
constexpr TClientReportEntry kClientReportCatalogue[2][9] = {
    {{"MenuR_ClientesGeneral", "&General de Clientes", 24500},
     {"MenuR_ClientesEstadoCuenta", "&Estado de cuenta", 24750},
     {"MenuR_ClientesPorCobrar", "&Cuentas por cobrar", 25000},
     {"MenuR_ClientesVencimientos", "&Análisis de Vencimientos", 25250},
     {"MenuR_ClientesVencimientos", "&Análisis de Vencimientos", 25250},
     {"MenuR_ClientesCobros", "&Relación de cobros", 25500},
     {"MenuR_ClientesImpuestos", "Re&tención de Impuestos", 25750},
     {"MenuEtiquetas_Clientes", "Etiquetas de &Clientes", 26000},
     {nullptr, "", 0}},
    {{"MenuR_ProveedorGeneral", "&General de Proveedores", 43750},
     {"MenuR_ProveedorEstadoCuenta", "&Estado de Cuentas", 44000},
     {"MenuR_ProveedorPorPagar", "&Cuentas por pagar", 44250},
     {"MenuR_ProveedorVencimientos", "&Análisis de Vencimientos", 44500},
     {"MenuR_ProveedorVencimientos", "&Análisis de Vencimientos", 44500},
     {"MenuR_ProveedorPagos", "&Relación de Pagos ", 44750},
     {"MenuR_ProveedorImpuestos", "Re&tenciones en la fuente", 45000},
     {nullptr, "", 0},
     {"MenuR_ProveedorEgresos", "Re&lación de Facturas", 44750}}};

std::string ClientWindowText(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

// Only wiring happens here, because the report kind is not known yet and the layout that depends
// on it waits for SetupReportWindow. Buttons that share a handler pass themselves along, and the
// handler tells them apart by their tag.
TQuenzSelectReportesClientesForm::TQuenzSelectReportesClientesForm(QWidget* owner) : TQuenzSelectReportesForm(owner), ui(std::make_unique<Ui::TQuenzSelectReportesClientesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  SetTag(3);
  BindFrame(ui->B_Salida005);
  for (QRadioButton* b : {ui->Orden_Codigo, ui->Orden_Nombre})
    connect(b, &QRadioButton::clicked, this, [this, b] { Orden_CodigoClick(b); });
  for (QPushButton* b : {ui->DetalleCategoria006, ui->DetalleAutorizados006})
    connect(b, &QPushButton::clicked, this,
            [this, b] { shell::RunHandler([this, b] { DetalleAutorizados006Click(b); }); });
  connect(ui->B_Filtros007, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Filtros007Click(); }); });
  for (QCheckBox* b : {ui->CheckPagos, ui->CheckConsolida}) connect(b, &QCheckBox::clicked, this, [this] { CheckPagosClick(); });
  connect(ui->CheckMoneda, &QCheckBox::clicked, this, [this] { CurrencyBoxClick(ui->CheckMoneda, ui->CheckExpresar); });
  connect(ui->CheckAutorizadosAlone, &QCheckBox::clicked, this, [this] { CheckAutorizadosAloneClick(); });
  connect(ui->Edit_Tipo, &QComboBox::currentIndexChanged, this, [this](int i) { Edit_TipoChange(i); });
  // textEdited fires for typing but not for setText, so a hand-made change of the range drops the
  // authorized person held by the filter, while code that fills these boxes has to call
  // ForgetAutorizado itself.
  for (QLineEdit* e : {ui->EditDesde, ui->EditHasta})
    connect(e, &QLineEdit::textEdited, this, [this] {
      if (TQuenzFiltroClientesForm* f = Filtro()) {
        f->ForgetAutorizado();
      }
    });
  connect(ui->ComboMonedas, &ui::TwwDBComboBox::OnDropDown, this, [this] {
    FLookupDropped = true;
    ui->ComboMonedas->update();
  });
  connect(ui->ComboMonedas, &ui::TwwDBComboBox::OnCloseUp, this, [this] { FLookupDropped = false; });
  // Routes the key presses of the days box through eventFilter below, which rejects what is not a
  // digit.
  ui->Edit_DiasCantidad->installEventFilter(this);
}

TQuenzSelectReportesClientesForm::~TQuenzSelectReportesClientesForm() = default;

// Gives null before SetupReportWindow has built the filter and after FormClose has deleted it. The
// click handlers test for that; Choices and RetentionChoices do not, so they may run only between
// those two points.
TQuenzFiltroClientesForm* TQuenzSelectReportesClientesForm::Filtro() const { return QuenzFiltroClientesForm().data(); }

// The margins group follows from the entity flag: 1 + 3 = 4 for clients and 0 + 3 = 3 for
// suppliers. Report depends on the current state of the boxes, so the settings are worth reading
// only at the moment of use.
TReportFrameSettings TQuenzSelectReportesClientesForm::Settings() const {
  TReportFrameSettings s;
  s.Library = kClientLibrary;
  s.Report = ReportNumber();
  s.MarginsGroup = FEsCliente + 3;
  s.NameMaxLength = 15;
  s.NameDesignText = "ReporteClie";
  s.WarnedFormats = {2, 3, 4, 6};
  return s;
}

int TQuenzSelectReportesClientesForm::ReportNumber() const {
  // A consolidated run drops the detail of the movements first.
  const bool pagos = ui->CheckPagos->isChecked() && !ui->CheckConsolida->isChecked();
  // The type combo counts only where its row is shown; elsewhere -1 tells the numbering that there
  // is no type. isHidden is used because it reflects an explicit hide even while the window itself
  // is not on screen.
  const int tipo = ui->Edit_Tipo->isHidden() ? -1 : ui->Edit_Tipo->currentIndex();
  return ClientReportNumber(FGrupoReporte, pagos, tipo, ui->CheckAutorizadosAlone->isChecked());
}

// Only the first call has an effect; later ones return at once, so a window never changes its
// kind. ReportKind indexes the nine catalogue columns and must be 0 to 8, and Entity must be 1 for
// clients or 0 for suppliers. The flag is set before the setup because SetupReportWindow returns
// early without it.
void TQuenzSelectReportesClientesForm::CreateReporte(int ReportKind, int Entity) {
  if (FKindGiven) return;
  FKindGiven = true;
  FGrupoReporte = static_cast<std::uint8_t>(ReportKind);
  FEsCliente = static_cast<std::uint8_t>(Entity);
  SetupReportWindow();
}

// Must be called before the first FormShow, which copies the code into both ends of the range and
// locks them; a later call no longer reaches the boxes.
void TQuenzSelectReportesClientesForm::SetPresetCode(const std::string& Code) { FInfoCodigo = Code; }

// Matters at closing time, when FormClose calls Keep on the module tables before Close if this was
// set.
void TQuenzSelectReportesClientesForm::SetOpenedFromList(bool FromList) { FDesdeInfo = FromList; }

std::string TQuenzSelectReportesClientesForm::EntityCaption() const {
  return FEsCliente ? MenuTitleOf("Menu_Clientes", "C&lientes") : MenuTitleOf("Menu_Proveedores", "&Proveedores");
}

// Order matters throughout: visibility is settled first, then the captions by kind, then
// StackOptions closes the gaps, and the panels and the window are sized last from what is still
// shown.
void TQuenzSelectReportesClientesForm::SetupReportWindow() {
  // FormCreate runs before the opener gives the kind.
  if (!FKindGiven) return;
  const TSetupReads reads;  // each table and layout read once
  const bool clients = FEsCliente == 1;
  const int kind = FGrupoReporte;
  ui->CheckPagos->setVisible(kind == kClientAging);
  TModuleTables::OpenShared({TModuleTables::TModule::Sistema});
  // These stay open for the life of the window and are closed in FormClose.
  FModuleTables.Open({TModuleTables::TModule::Clientes, TModuleTables::TModule::Proveedores});
  const char* listClass = clients ? shell::kClientsWindowClass : shell::kSuppliersWindowClass;
  // The client and supplier tables name their fields alike apart from this prefix, so P + "CODIGO"
  // reads FC_CODIGO for clients and FP_CODIGO for suppliers.
  const std::string P = clients ? "FC_" : "FP_";
  // These stay false for suppliers and when the list layout cannot be read, which hides the
  // options that depend on them.
  bool tool11 = false, tool12 = false, tool13 = false;
  if (const auto list = ReadListLayout(listClass, this)) {
    auto title = [&list](const std::string& Field) { return list->FieldTitle(Field); };
    const std::string code = title(P + "CODIGO"), name = title(P + "DESCRIPCION");
    // An empty title leaves the caption from the form design in place, so the order buttons never
    // end up blank.
    if (!code.empty()) ui->Orden_Codigo->setText(ToQ(code));
    if (!name.empty()) ui->Orden_Nombre->setText(ToQ(name));
    FTituloStatus = title(P + "STATUS");
    FTituloDireccion = title(P + "DIRECCION1");
    FTituloTelefono = title(P + "TELEFONO");
    FTituloRif = title(P + "RIF");
    FTituloNit = title(P + "NIT");
    FTituloEmail = title(P + "EMAIL");
    if (clients) {
      FTituloNacimiento = title("FC_FECHANACIMIENTO");
      tool11 = list->HasToolItem(11);
      tool12 = list->HasToolItem(12);
      tool13 = list->HasToolItem(13);
    }
  }
  if (clients)
    if (const auto items = ReadListLayout(shell::kItemsWindowClass, this)) {
      FTituloItemCodigo = items->FieldTitle("FI_CODIGO");
      FTituloItemNombre = items->FieldTitle("FI_DESCRIPCION");
    }
  const bool currencies = shell::SessionSettings().FlagMonedas;
  int grown = 0;
  if (kind == kClientRetentions && !currencies) grown = clients ? 60 : 80;
  ui->PanelDesde->resize(ui->PanelDesde->width(), ui->PanelDesde->height() + grown);
  ui->GroupBoxActivos->setTitle(ToQ(FTituloStatus));
  // Without a title for the status field the whole active/inactive group disappears, since it
  // would have no heading.
  ui->GroupBoxActivos->setVisible(!FTituloStatus.empty());
  const shell::TSessionSettings& s = shell::SessionSettings();
  const std::string autorizados = s.NameAutorizados.empty() ? std::string("Autorizados") : s.NameAutorizados;
  ui->CheckAutorizados->setText(ToQ("Detallar " + autorizados));
  ui->CheckAutorizadosAlone->setText(ToQ("Elaborar reporte de " + autorizados + " sin detallar " +
                                     records::TQuenzInfoGroupForm::MenuTitle("Menu_Clientes", "C&lientes", true)));
  // The options on authorized persons need all three: the client side, records in their table, and
  // tool item 12 in the client list layout.
  const bool withPersons = clients && TableHasRecords("Sautorizados") && tool12;
  const bool charges = clients && TableHasRecords("Scargosfijos");
  const bool movements = kind >= kClientStatement && kind <= kClientPayments;
  ui->CheckAutorizados->setVisible(withPersons && kind != kClientLabels);
  ui->CheckAutorizadosAlone->setVisible(withPersons && kind == kClientGeneral);
  // The box has two uses. For the movement kinds it is always shown and is renamed further down to
  // print each client or supplier on its own page; for the general client report it keeps its
  // designed caption and needs fixed charges on file and tool item 11.
  ui->CheckCargosAutomaticos->setVisible(movements || (charges && tool11));
  ui->CheckConvenios->setVisible(movements || (clients && TableHasRecords("Sconvenios") && tool13));
  ui->CheckConsolida->setVisible(kind == kClientAging);
  ui->CheckSaldoAnterior->setVisible(kind == kClientStatement);
  ui->CheckCargos->setVisible(kind == kClientAging && charges);
  ui->CheckHeader->setVisible(kind >= kClientStatement && kind <= kClientAging);
  // The filter (its note captions follow).
  if (QuenzFiltroClientesForm()) delete QuenzFiltroClientesForm().data();
  // The accessor holds one filter at a time, so an earlier one is deleted just above. The entity
  // goes in inverted: 1 - 1 = 0 for clients and 1 - 0 = 1 for suppliers.
  QuenzFiltroClientesForm() = TQuenzFiltroClientesForm::CreateFiltro(this, 1 - FEsCliente, kind);
  TQuenzFiltroClientesForm* f = Filtro();
  f->BindClasificaciones();
  // The two captions swap roles by entity: clients pass the ND name first and the NC name second,
  // suppliers NC first and ND second. Choices orders the abbreviations in the same way, so both
  // places must change together.
  f->SetNoteCaptions(clients ? s.NameNDCliente : s.NameNCProveedor, clients ? s.NameNCCliente : s.NameNDProveedor);
  const TClientReportEntry& entry = kClientReportCatalogue[clients ? 0 : 1][kind];
  // An entity and kind that are not offered have a null item, and the window then keeps its
  // designed caption.
  if (entry.Item)
    SetCaption(ToQ(records::TQuenzInfoGroupForm::MenuTitle(entry.Item, entry.Caption, kind != kClientLabels)));
  SetHelpContext(entry.Help);
  const std::string eachPage = "Imprimir cada " + EntityCaption() + " en una página aparte.";
  // Adapts captions, filter and print formats to the kind. CheckCargosAutomaticos and
  // CheckConvenios are reused with a new text for several kinds, so their names do not tell what
  // they mean for a given report.
  switch (kind) {
    case kClientStatement:
      ui->CheckCargosAutomaticos->setText(ToQ(eachPage));
      ui->CheckConvenios->setText("Incluir el detalle completo del documento");
      break;
    case kClientPending:
      ui->CheckCargosAutomaticos->setText(ToQ(eachPage));
      ui->CheckConvenios->setText("Incluir el detalle completo del documento");
      f->MarkPendingNote(clients);
      f->DisablePayments();
      break;
    case kClientAging:
      ui->CheckCargosAutomaticos->setText(ToQ(eachPage));
      ui->CheckConvenios->setText("Incluir el detalle del documento");
      ui->CheckPagos->setText("Incluir detalle de los movimientos");
      ui->CheckPagos->setChecked(true);
      ui->GroupVencidas->show();
      f->MarkPendingNote(clients);
      f->HidePayments();
      f->ArchivoVencimientos(1);
      break;
    case kClientPayments:
      ui->CheckCargosAutomaticos->setText(ToQ(eachPage));
      ui->CheckConvenios->setText(clients ? "Incluir el detalle completo del documento" : "Incluir el detalle del documento");
      f->AjustarTransacciones(kClientPayments, clients ? 1 : 0);
      break;
    case kClientRetentions:
      ui->CheckCargosAutomaticos->setText(ToQ(eachPage));
      ui->CheckConvenios->setText(clients ? "Incluir el detalle completo del documento" : "Incluir el detalle del documento");
      f->AjustarTransacciones(kClientRetentions, clients ? 1 : 0);
      f->FSinGrupoTransacciones = true;
      PrepareRetentionRows();
      // Clients have a single list of voucher formats. Suppliers load a second one for the tax
      // retentions, and ExtraRunChecks chooses between the two by the retention combo.
      if (clients) {
        shell::LoadPrintFormats(false, 19, 6, FFormatosRetencion, false);
      } else {
        shell::LoadPrintFormats(false, 20, 6, FFormatosRetencion, false);
        shell::LoadPrintFormats(false, 20, 7, FFormatosRetencionIva, false);
      }
      break;
    case kClientLabels: {
      ui->PanelEtiquetas->show();
      shell::LoadPrintFormats(false, 22, 0, FFormatosRetencion, false);
      // One item is added per format, in list order and with none skipped, because ExtraRunChecks
      // passes the combo index on as the position in FFormatosRetencion. Only the part after the
      // last backslash is displayed, so "Carpeta\Grande" reads "Grande".
      for (const auto& format : FFormatosRetencion) {
        std::string name = format->Name;
        const std::size_t slash = name.find_last_of('\\');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        ui->EditFormatos->addItem(ToQ(name));
      }
      ui->EditFormatos->setEnabled(!FFormatosRetencion.empty());
      if (!FFormatosRetencion.empty()) ui->EditFormatos->setCurrentIndex(0);
      ui->CheckCargosAutomaticos->hide();
      ui->CheckConvenios->hide();
      DropLastExportFormat();
      break;
    }
    case kSupplierInvoices:
      ui->GroupBoxOrder->hide();
      ui->GroupBoxActivos->hide();
      // With the order and status groups gone, the range panel moves up into the place of the
      // order group.
      ui->PanelDesde->move(ui->PanelDesde->x(), ui->GroupBoxOrder->y());
      ui->CheckCargosAutomaticos->setText(ToQ(eachPage));
      ui->CheckConvenios->setText("Incluir el detalle del documento");
      f->AjustarTransacciones(kSupplierInvoices, 0);
      break;
    default: break;
  }
  StackOptions();
  // Labels show this group whatever the currency setting; the kinds from statement to retentions
  // show it only when the session works with currencies.
  const bool groupShown =
      kind == kClientLabels || (kind >= kClientStatement && kind <= kClientRetentions && currencies);
  ui->GroupMonedas->setVisible(groupShown);
  // When the group is hidden the range panel takes its space: a group 50 pixels high moves it up
  // by 56, the last 6 being the gap between panels. isHidden works here although the window is not
  // on screen yet, where isVisible would be false for every child.
  if (ui->GroupMonedas->isHidden()) ui->PanelDesde->move(ui->PanelDesde->x(), ui->PanelDesde->y() - ui->GroupMonedas->height() - 6);
  if (kind == kClientAging && groupShown) ui->GroupMonedas->resize(ui->GroupMonedas->width(), ui->GroupMonedas->height());
  // Placed after the range panel has its final position and height, as it hangs 6 pixels below it.
  if (kind == kClientLabels) ui->PanelEtiquetas->move(ui->PanelEtiquetas->x(), ui->PanelDesde->y() + ui->PanelDesde->height() + 6);
  SetExportName(ToQ(shell::TrimChars(Caption().toStdString(), true, 0)));
  TQuenzSelectReportesForm::SetupReportWindow();
  // The general supplier report is the one case without a filter button. It is hidden before
  // StackButtons runs, so the stack is computed with its final state.
  SetControlVisible(ui->B_Filtros007, !(kind == kClientGeneral && !clients));
  const int top = StackButtons({ui->B_Impresora004, ui->B_Filtros007, ui->B_Exportar019, ui->B_Salida005});
  ui->GroupVencidas->move(ui->GroupVencidas->x(), top + 5);
  if (kind == kClientRetentions && ui->PanelDesde->isAncestorOf(ui->Label_Retenciones) == false && ui->GroupMonedas->isHidden() &&
      !clients)
    PrepareRetentionRows();
  BindMonedas(ui->ComboMonedas);
  // The window ends 10 pixels below its lowest shown control.
  int bottom = 0;
  // Only direct children are measured, because the y of a deeper widget is relative to its own
  // parent and would spoil the maximum.
  for (QWidget* w : ui->PanelBack->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) bottom = std::max(bottom, w->y() + w->height());
  ui->PanelBack->resize(ui->PanelBack->width(), bottom + 10);
  resize(width(), bottom + 10);
}

// Moves the shown check boxes up against each other and fits the panel around them. It can run
// more than once with the same result: the first box is the anchor and is either hidden and left
// alone or placed at the y it already has. Visibility must be settled before the call.
void TQuenzSelectReportesClientesForm::StackOptions() {
  int top = ui->CheckAutorizados->y(), removed = 0;
  // The order here is the order on screen. The flag marks the boxes whose absence is added to
  // FRemoved: a hidden one 20 pixels high adds 24.
  const std::pair<QCheckBox*, bool> boxes[] = {
      {ui->CheckAutorizados, true}, {ui->CheckAutorizadosAlone, false}, {ui->CheckCargosAutomaticos, true},
      {ui->CheckConvenios, true},   {ui->CheckPagos, true},             {ui->CheckConsolida, false},
      {ui->CheckSaldoAnterior, false}, {ui->CheckCargos, false},        {ui->CheckHeader, false}};
  for (const auto& [box, shrinks] : boxes) {
    if (box->isHidden()) {
      if (shrinks) removed += box->height() + 4;
      continue;
    }
    box->move(box->x(), top);
    // Each shown box takes its height plus a gap of 4, so from a top of 100 a box 20 pixels high
    // puts the next one at 124.
    top += box->height() + 4;
  }
  // The panel ends below its last box (the hidden ones that do not shrink
  // it leave no gap here either).
  int needed = top + 4;
  // The retention rows count only once PrepareRetentionRows has moved them into this panel; in the
  // right column they have no bearing on its height.
  for (QWidget* w : {static_cast<QWidget*>(ui->Label_Retenciones), static_cast<QWidget*>(ui->Edit_Tipo)})
    if (ui->PanelDesde->isAncestorOf(w) && !w->isHidden()) needed = std::max(needed, w->y() + w->height() + 6);
  // The panel never ends less than 8 pixels below the upper range box, even when no option is
  // shown.
  ui->PanelDesde->resize(ui->PanelDesde->width(), std::max(needed, ui->EditHasta->y() + ui->EditHasta->height() + 8));
  FRemoved = removed;
}

// Fills the two retention combos and places their rows, either inside the range panel (suppliers
// without currencies) or in the right column under the exit button. Other methods test the item
// positions as numbers, so the order of the items must not change.
void TQuenzSelectReportesClientesForm::PrepareRetentionRows() {
  const bool clients = FEsCliente == 1;
  ui->ComboRetenciones->clear();
  ui->ComboRetenciones->addItem("Todas las Retenciones");
  ui->ComboRetenciones->addItem("Retenciones Ordinarias");
  ui->ComboRetenciones->addItem(ToQ("Retenciones de " + shell::SessionSettings().NombreImpuesto1));
  ui->ComboRetenciones->setCurrentIndex(0);
  // Clearing and filling would otherwise fire Edit_TipoChange for each passing index, including -1
  // for the empty combo, and switch buttons on and off half way through.
  ui->Edit_Tipo->blockSignals(true);
  ui->Edit_Tipo->clear();
  ui->Edit_Tipo->addItem(ToQ("Retenciones x " + EntityCaption()));
  ui->Edit_Tipo->addItem(QString::fromUtf8("Retenciones del período"));
  // Index 2, the choice for which ExtraRunChecks prints vouchers itself.
  ui->Edit_Tipo->addItem(QString::fromUtf8("Formato de Retención"));
  // Indexes 3 and 4 exist only for suppliers. Above 2 the filter is asked to show its other
  // retentions, and at 4 Edit_TipoChange turns printing and export off.
  if (!clients) {
    ui->Edit_Tipo->addItem("Libro Auxiliar de Retenciones");
    ui->Edit_Tipo->addItem("Formato XML de I.S.L.R.");
  }
  ui->Edit_Tipo->setCurrentIndex(0);
  ui->Edit_Tipo->blockSignals(false);
  // The row that chooses among retentions appears for clients, and for suppliers only when the
  // company is a special taxpayer.
  const bool typeRow = clients || shell::SessionSettings().ContribuyenteEspecial;
  const bool inside = !clients && !shell::SessionSettings().FlagMonedas;
  const bool flat = shell::SessionSettings().MostrarSombras;
  QFrame* shapeRet = findChild<QFrame*>("ShapeRetenciones");
  QFrame* shapeTipo = findChild<QFrame*>("ShapeTipo");
  int x = ui->Label_Retenciones->x(), position = ui->B_Salida005->y() + ui->B_Salida005->height() + 5;
  if (inside) {
    for (QWidget* w : std::initializer_list<QWidget*>{ui->Label_Retenciones, ui->ComboRetenciones, ui->Label_Tipo, ui->Edit_Tipo,
                                                      shapeRet, shapeTipo})
      w->setParent(ui->PanelDesde);
    x = ui->EditHasta->x();
    position = ui->EditHasta->y() + ui->EditHasta->height() + 15;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->ComboRetenciones, ui->Edit_Tipo, shapeRet, shapeTipo})
      if (w) w->resize(ui->EditHasta->width() * 2 / 3, w->height());
  }
  // Each row is a label, its combo and a frame set behind the combo. A row that is not shown takes
  // no space, so the type row moves up into its place.
  const struct {
    QLabel* Label;
    QComboBox* Combo;
    QFrame* Shape;
    bool Shown;
  } rows[] = {{ui->Label_Retenciones, ui->ComboRetenciones, shapeRet, typeRow}, {ui->Label_Tipo, ui->Edit_Tipo, shapeTipo, true}};
  for (const auto& row : rows) {
    // Changing a widget's parent hides it, so visibility has to be set after the move into the
    // range panel and not before.
    row.Label->setVisible(row.Shown);
    row.Combo->setVisible(row.Shown);
    if (row.Shape) row.Shape->setVisible(row.Shown && flat);
    if (!row.Shown) continue;
    row.Label->move(x, position);
    row.Combo->move(x, position + 20);
    if (row.Shape) {
      // The frame sits 5 pixels right of and below the combo and is lowered behind it, so only its
      // edge shows, as a shadow.
      row.Shape->move(x + 5, position + 25);
      row.Shape->lower();
    }
    // Steps past the label and the combo: from 100 with a combo 24 pixels high, the label is at
    // 100, the combo at 120 and the next row at 149.
    position += row.Combo->height() + 25;
  }
  // The combos read their longest item in full: inside the range panel as
  // far as the panel goes, in the right column the window widens for them.
  int wide = std::max(ComboWidthForItems(ui->ComboRetenciones), ComboWidthForItems(ui->Edit_Tipo));
  if (inside) wide = std::min(wide, ui->PanelDesde->width() - x - 8);
  // Widgets are only ever widened here; one that is already wider keeps its width.
  for (QWidget* w : std::initializer_list<QWidget*>{ui->Label_Retenciones, ui->ComboRetenciones, ui->Label_Tipo, ui->Edit_Tipo,
                                                    shapeRet, shapeTipo})
    if (w && w->width() < wide) w->resize(wide, w->height());
  if (!inside && x + wide + 10 > ui->PanelBack->width()) {
    // With x at 200, a needed width of 180 and a panel of 360, grow is 200 + 180 + 10 - 360 = 30,
    // and panel and window both gain it.
    const int grow = x + wide + 10 - ui->PanelBack->width();
    ui->PanelBack->resize(ui->PanelBack->width() + grow, ui->PanelBack->height());
    resize(width() + grow, height());
  }
  // The rows now belong to the range panel, so its height has to be worked out again to cover
  // them.
  if (inside) StackOptions();
}

void TQuenzSelectReportesClientesForm::FormShow() {
  // Covers an opener that never gave the kind: the setup then runs with the values the members
  // already hold.
  if (!FKindGiven) CreateReporte(FGrupoReporte, FEsCliente);
  TQuenzSelectReportesForm::FormShow();
  ui->CheckConsolida->setText(ToQ("Consolidar todos los " + EntityCaption()));
  // The preset is applied on the first showing only, so showing the window again does not
  // overwrite a range the user has entered.
  if (FShownOnce) return;
  FShownOnce = true;
  ui->EditDesde->setText(ToQ(FInfoCodigo));
  ui->EditHasta->setText(ToQ(FInfoCodigo));
  // A preset code fixes the report to that one record: both ends get it, and the boxes, their
  // pickers and the consolidation option are disabled. An empty preset leaves everything open.
  if (!FInfoCodigo.empty()) {
    FCodigoDesde = FCodigoHasta = FInfoCodigo;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->EditDesde, ui->EditHasta, ui->DetalleCategoria006,
                                                      ui->DetalleAutorizados006, ui->CheckConsolida})
      w->setEnabled(false);
  }
}

// Undoes the setup: the format lists are emptied, the filter is deleted and its accessor reset,
// and the module tables are closed before the base class finishes the closing.
void TQuenzSelectReportesClientesForm::FormClose(ui::TCloseAction& Action) {
  FFormatosRetencion.clear();
  FFormatosRetencionIva.clear();
  if (QuenzFiltroClientesForm()) {
    delete QuenzFiltroClientesForm().data();
    QuenzFiltroClientesForm() = nullptr;
  }
  if (FDesdeInfo) FModuleTables.Keep();
  FModuleTables.Close();
  TQuenzSelectReportesForm::FormClose(Action);
}

void TQuenzSelectReportesClientesForm::Orden_CodigoClick(QObject* Sender) {
  FOrdenReporte = static_cast<std::uint8_t>(ui::TagOf(Sender));
}

// Lets the user pick one end of the range from the client or supplier list. Nothing changes when
// the table is empty, the list cannot be created, no record is chosen or its key is no longer
// found.
void TQuenzSelectReportesClientesForm::DetalleAutorizados006Click(QObject* Sender) {
  const bool clients = FEsCliente == 1;
  const char* base = clients ? "Sclientes" : "Sproveedor";
  if (!TableHasRecords(base)) {
    ShowStandardMessage(9);
    return;
  }
  auto list = shell::MakeWindowAs<shell::IInquiryWindow>(clients ? shell::kClientsWindowClass
                                                                 : shell::kSuppliersWindowClass, this);
  if (!list) return;
  list.Window->SetHideDetails(true);
  list.Window->OpenInquiry(true, "");
  const std::string key = list.Window->ChosenKey();
  if (key.empty()) return;
  std::string text = key;
  // When ordering by name the box must show the description, so the record is looked up again by
  // its key. The key itself is still kept in FCodigoDesde or FCodigoHasta.
  if (FOrdenReporte == 1) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, base);
    t.SetIndexName("");
    if (!t.FindKey({data::TVariant::FromString(key)})) {
      t.Close();
      return;
    }
    text = t.FieldByName(clients ? "FC_DESCRIPCION" : "FP_DESCRIPCION")->AsString();
    t.Close();
  }
  // The tag of the button tells the end: 0 is the lower one, anything else the upper one.
  const bool desde = ui::TagOf(Sender) == 0;
  (desde ? ui->EditDesde : ui->EditHasta)->setText(ToQ(text));
  (desde ? FCodigoDesde : FCodigoHasta) = key;
  // Picking the lower end while the upper is empty sets both, so one pick of C001 gives the range
  // C001 to C001. An upper end already filled is left as it is.
  if (desde && ui->EditHasta->text().isEmpty()) {
    ui->EditHasta->setText(ToQ(text));
    FCodigoHasta = key;
  }
  // The boxes were filled by setText, which does not fire textEdited, so the person has to be
  // dropped here.
  if (TQuenzFiltroClientesForm* f = Filtro()) {
    f->ForgetAutorizado();
  }
}

void TQuenzSelectReportesClientesForm::B_Filtros007Click() {
  TQuenzFiltroClientesForm* f = Filtro();
  if (!f) return;
  // Applies to suppliers with a type index of 3 or 4. The hidden test keeps the combo's index from
  // counting for kinds that do not show it.
  f->ShowOtrasRetenciones(FEsCliente == 0 && !ui->Edit_Tipo->isHidden() && ui->Edit_Tipo->currentIndex() > 2);
  const std::string desde = ClientWindowText(ui->EditDesde);
  // The filter gets a client code only if both ends hold the same text that is not blank. Any
  // wider or open range clears the code and the authorized person, as neither could apply to
  // several clients.
  if (!desde.empty() && desde == ClientWindowText(ui->EditHasta)) {
    f->FCodigoCliente = desde;
  } else {
    f->FCodigoCliente.clear();
    f->ForgetAutorizado();
  }
  f->AjustarClasificacion();
  f->ShowModal();
}

// The charges option is open only while neither the movement detail nor the consolidation is
// checked, and it is unchecked when disabled so that Choices cannot pick up a stale mark.
void TQuenzSelectReportesClientesForm::CheckPagosClick() {
  ui->CheckCargos->setEnabled(!ui->CheckPagos->isChecked() && !ui->CheckConsolida->isChecked());
  if (!ui->CheckCargos->isEnabled()) ui->CheckCargos->setChecked(false);
}

// A report on the authorized persons alone excludes the two detail options. Turning it off enables
// them again but does not bring back their earlier marks.
void TQuenzSelectReportesClientesForm::CheckAutorizadosAloneClick() {
  const bool alone = ui->CheckAutorizadosAlone->isChecked();
  if (alone) {
    ui->CheckAutorizados->setChecked(false);
    ui->CheckCargosAutomaticos->setChecked(false);
  }
  ui->CheckAutorizados->setEnabled(!alone);
  ui->CheckCargosAutomaticos->setEnabled(!alone);
}

// Index 1, the retentions of the period, takes neither option. Index 4, the XML format, can be
// neither printed nor exported; for other indexes printing still depends on ForcePreview.
void TQuenzSelectReportesClientesForm::Edit_TipoChange(int Index) {
  ui->CheckAutorizados->setEnabled(Index != 1);
  ui->CheckCargosAutomaticos->setEnabled(Index != 1);
  SetControlEnabled(ui->B_Impresora004, !shell::SessionSettings().ForcePreview && Index != 4);
  SetControlEnabled(ui->B_Exportar019, Index != 4);
}

// A false result does not always mean a refusal: vouchers and labels are produced right here and
// then return false too, so that the ordinary report does not run after them.
bool TQuenzSelectReportesClientesForm::ExtraRunChecks() {
  // Consolidation overrides the detail options. This must come before Choices reads the boxes.
  if (ui->CheckConsolida->isChecked()) {
    ui->CheckPagos->setChecked(false);
    ui->CheckAutorizados->setChecked(false);
  }
  const bool clients = FEsCliente == 1;
  // Retention vouchers by format.
  if (FGrupoReporte == kClientRetentions && !ui->Edit_Tipo->isHidden() && ui->Edit_Tipo->currentIndex() == 2) {
    std::size_t count = FFormatosRetencion.size();
    if (!clients) {
      const int which = ui->ComboRetenciones->currentIndex();
      // Choice 1 counts the ordinary formats, 2 those of the tax and anything else both. With 3
      // ordinary formats and 1 for the tax, the counts are 3, 1 and 4, so choosing a kind that has
      // no format stops with the message.
      count = which == 1 ? FFormatosRetencion.size()
              : which == 2 ? FFormatosRetencionIva.size()
                           : FFormatosRetencion.size() + FFormatosRetencionIva.size();
    }
    if (count == 0) {
      ui::MessageDlg(std::string("No existen formatos de Retenciones configurados."), ui::TMsgDlgType::mtError, ui::mbOK);
      return false;
    }
    TRetentionDocuments walk(RetentionChoices(), FSteps);
    walk.RecorrerRetenciones(RunTag(), FFormatosRetencion, FFormatosRetencionIva);
    return false;
  }
  // Labels.
  if (FGrupoReporte == kClientLabels) {
    if (FFormatosRetencion.empty()) {
      ui::MessageDlg(std::string("No existen formatos de Etiquetas configurados."), ui::TMsgDlgType::mtError, ui::mbOK);
      return false;
    }
    TRetentionDocuments labels(RetentionChoices(), FSteps);
    labels.SeleccionarEtiquetas(RunTag(), FFormatosRetencion, ui->EditFormatos->currentIndex());
    return false;
  }
  if (!TableHasRecords(clients ? "Sclientes" : "Sproveedor")) {
    ShowStandardMessage(9);
    return false;
  }
  return true;
}

// Takes a snapshot of the window for the report block. It dereferences the filter without a test,
// so the filter must still exist.
TClientReportChoices TQuenzSelectReportesClientesForm::Choices() const {
  TClientReportChoices c;
  const TQuenzFiltroClientesForm& f = *Filtro();
  const shell::TSessionSettings& s = shell::SessionSettings();
  const bool clients = FEsCliente == 1;
  c.EsCliente = clients;
  c.Caption = ui->Edit_Tipo->isHidden() ? Caption().toStdString() : ui->Edit_Tipo->currentText().toStdString();
  c.ExportName = ExportName().toStdString();
  c.Orden = FOrdenReporte;
  c.TituloCodigo = ui->Orden_Codigo->text().toStdString();
  c.TituloNombre = ui->Orden_Nombre->text().toStdString();
  c.CaptionMoneda = ui->GroupMonedas->isHidden() ? std::string() : ui->LabelMoneda->text().toStdString();
  c.TituloStatus = FTituloStatus;
  c.TituloDireccion = FTituloDireccion;
  c.TituloTelefono = FTituloTelefono;
  c.TituloRif = FTituloRif;
  c.TituloNit = FTituloNit;
  c.TituloEmail = FTituloEmail;
  c.TituloNacimiento = FTituloNacimiento;
  c.TituloItemCodigo = FTituloItemCodigo;
  c.TituloItemNombre = FTituloItemNombre;
  c.Desde = ClientWindowText(ui->EditDesde);
  c.Hasta = ClientWindowText(ui->EditHasta);
  c.Activos = {ui->R1->isChecked(), ui->R2->isChecked(), ui->R3->isChecked()};
  // Needs both the check mark and a currency picked in the combo; with only one of them the
  // currency fields keep their defaults.
  c.MonedaActiva = ui->CheckMoneda->isChecked() && CurrencyChosen(ui->ComboMonedas);
  if (c.MonedaActiva) {
    c.MonedaCodigo = ChosenCurrency(ui->ComboMonedas);
    c.Moneda = ui->ComboMonedas->currentText().toStdString();
  }
  c.Autorizados = ui->CheckAutorizados->isChecked();
  c.CargosAutomaticos = ui->CheckCargosAutomaticos->isChecked();
  c.Convenios = ui->CheckConvenios->isChecked();
  c.NameAutorizados = s.NameAutorizados;
  c.Expresar = ui->CheckExpresar->isChecked();
  c.FactorCambio = ui->CheckFactorCambio->isChecked();
  c.Consolida = ui->CheckConsolida->isChecked();
  // An unfilled combo reports -1, which is raised to 0, the index for all retentions.
  c.RetencionesIndice = std::max(0, ui->ComboRetenciones->currentIndex());
  c.SaldoAnterior = ui->CheckSaldoAnterior->isChecked();
  c.Cargos = ui->CheckCargos->isChecked();
  c.Header = ui->CheckHeader->isChecked();
  c.Pagos = ui->CheckPagos->isChecked();
  c.Vencidas = ui->Vencidas1->isChecked() ? 1 : 0;
  c.CaptionClientes = MenuTitleOf("Menu_Clientes", "C&lientes");
  c.DecimalSeparator = GetFormatSettings().DecimalSeparator;
  c.AbreviaturaNota1 = clients ? s.AbreNDCliente : s.AbreNCProveedor;
  c.AbreviaturaNota2 = clients ? s.AbreNCCliente : s.AbreNDProveedor;
  // The filter goes last and writes its own values into the same structure.
  f.FillChoices(c);
  return c;
}

// The counterpart of Choices for vouchers and labels, with the same need for a living filter.
TRetentionDocumentChoices TQuenzSelectReportesClientesForm::RetentionChoices() const {
  TRetentionDocumentChoices r;
  const TQuenzFiltroClientesForm& f = *Filtro();
  r.Clientes = FEsCliente == 1;
  r.Orden = FOrdenReporte;
  r.Desde = ClientWindowText(ui->EditDesde);
  r.Hasta = ClientWindowText(ui->EditHasta);
  // Three radio buttons become one number: 0 for R1, 1 for R2, and 2 for whatever remains.
  r.Activos = ui->R1->isChecked() ? 0 : ui->R2->isChecked() ? 1 : 2;
  r.ConMoneda = ui->CheckMoneda->isChecked() && CurrencyChosen(ui->ComboMonedas);
  if (r.ConMoneda) r.Moneda = ChosenCurrency(ui->ComboMonedas);
  r.ComboRetenciones = std::max(0, ui->ComboRetenciones->currentIndex());
  f.FillChoices(r);
  return r;
}

// Writes straight into the memory the caller passes, which must be large enough for the whole
// block. The choices are gathered at this moment, after ExtraRunChecks has adjusted the boxes.
void TQuenzSelectReportesClientesForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  FillClientsSuppliersBlock(block, CurrentSessionValues(), Choices());
}

bool TQuenzSelectReportesClientesForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Only digits and Backspace reach the days box.
  if (Event->type() == QEvent::KeyPress && Watched == ui->Edit_DiasCantidad) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    const QString text = key->text();
    const bool digit = text.size() == 1 && text[0].isDigit();
    // Keys without text, such as the arrows, pass through so the cursor can still move. "5"
    // passes, while "a" returns true and never reaches the box.
    if (!digit && key->key() != Qt::Key_Backspace && !text.isEmpty()) return true;
  }
  return TQuenzSelectReportesForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesClientesForm.cpp"
