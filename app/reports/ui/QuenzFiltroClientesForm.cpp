/*
 * Runs the filter dialog of the client and supplier reports. CreateFiltro builds the window and
 * Setup fits its rows, captions and buttons to one report kind; the classification list is filled
 * separately by BindClasificaciones, after which AjustarClasificacion brings its row into line.
 * Choices live in the widgets themselves, with the codes behind a picked authorised person or user
 * and the description of a cost centre held in fields beside them. The two FillChoices overloads
 * copy all this into plain structures, often reading a box's tick whether or not the box is shown,
 * so methods that hide or disable a box must also decide what its tick should be.
 */
#include "app/reports/ui/QuenzFiltroClientesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/core/RetentionDocuments.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzFiltroClientesForm.h"

namespace tarvel::reports {

namespace {

// The caption of a filter row: the title less a trailing ':', then " : ".
std::string ClientFilterRowCaption(const std::string& Title) {
  // The colon is stripped twice because blanks may stand on either side of it: "Zona :" loses its
  // colon first and then the blank, while "Zona: " loses the blank first and the colon on the
  // second pass. Both end as "Zona : ".
  std::string t = shell::StripTrailingColon(Title);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return shell::StripTrailingColon(t) + " : ";
}

std::string ClientFilterName(const std::string& Configured, const char* Default) {
  return Configured.empty() ? std::string(Default) : Configured;
}

}  // namespace

// The pointer turns null by itself when the window is destroyed, so test it before each use.
QPointer<TQuenzFiltroClientesForm>& QuenzFiltroClientesForm() {
  static QPointer<TQuenzFiltroClientesForm> form;
  return form;
}

TQuenzFiltroClientesForm::TQuenzFiltroClientesForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzFiltroClientesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Positions matter here, not texts: FillChoices reports both lists by index and ComboOrdenChange
  // compares indexes. For supplier invoices Setup renames order items 1 and 2 and may append more
  // after them.
  for (const char* item : {"Todas", "Egresos", "Gastos"}) ui->Combo_Tipo->addItem(QString::fromUtf8(item));
  for (const char* item : {"Documento", "Proveedor", "Clasificación"}) ui->ComboOrden->addItem(QString::fromUtf8(item));
  ui->Combo_Tipo->setCurrentIndex(0);
  ui->ComboOrden->setCurrentIndex(0);
  SetVencimientos(kAgingDefaults);
  // Rows without a button (date and classification) are skipped, and the cost centre has its own
  // handler below. The button is captured by value because the handler outlives the loop's row;
  // its tag then selects the picker.
  for (const TFilterRow& row : Rows())
    if (row.Button && row.Button != ui->BInfoCentro_006)
      connect(row.Button, &QPushButton::clicked, this,
              [this, b = row.Button] { shell::RunHandler([this, b] { DetallarCliente006Click(b); }); });
  connect(ui->BInfoCentro_006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { BInfoCentro_006Click(); }); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(ui->B_Filtro025, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Filtro025Click(); }); });
  connect(ui->B_Acep001, &QPushButton::clicked, this, [this] { B_Acep001Click(); });
  connect(ui->B_Restablece023, &QPushButton::clicked, this, [this] { B_Restablece023Click(); });
  connect(ui->B_OkRet001, &QPushButton::clicked, this, [this] { ui->MainPage->setCurrentWidget(ui->TabBasico); });
  // Connected after the lists are filled and set to their first item, so ComboOrdenChange does not
  // run during construction.
  connect(ui->ComboOrden, &QComboBox::currentIndexChanged, this, [this](int i) { ComboOrdenChange(i); });
  // The clicked signal comes from the user only, so ComboOrdenChange can untick this box from code
  // without starting this handler.
  connect(ui->CheckDetalleMov, &QCheckBox::clicked, this, [this] { CheckDetalleMovClick(); });
  // Only boxes 2, 4 and 6 react when left. Tags count from 1 and the array from 0, so tag 2 is
  // element 1, EditVence2.
  for (int tag : {2, 4, 6}) {
    ui::TQuenzNumberEdit* box = AgingBoxes()[static_cast<std::size_t>(tag - 1)];
    connect(box, &QLineEdit::editingFinished, this, [this, tag] { EditVenceExit(tag); });
  }
  // These three boxes show the result of a pick, and eventFilter makes Backspace empty them whole.
  for (QLineEdit* e : {ui->EditAutorizado, ui->EditUsuario, ui->Edit_CentroDeCosto}) e->installEventFilter(this);
  // The transaction group's pop-up and the retention list's.
  ui->GroupTransacciones->setContextMenuPolicy(Qt::CustomContextMenu);
  // exec waits for the user and returns null when the menu is dismissed, in which case no tick
  // changes. The position arrives in the group's own coordinates and has to be mapped to the
  // screen.
  connect(ui->GroupTransacciones, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction("Marcar Todas");
    QAction* none = menu.addAction("Desmarcar Todas");
    QAction* chosen = menu.exec(ui->GroupTransacciones->mapToGlobal(at));
    if (chosen) MarcarTodas1Click(chosen == all ? 1 : 0);
    (void)none;
  });
  ui->ListaRetencion->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->ListaRetencion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction("Marcar Todos");
    QAction* none = menu.addAction("Desmarcar Todos");
    QAction* invert = menu.addAction("Invertir Selección");
    QAction* chosen = menu.exec(ui->ListaRetencion->mapToGlobal(at));
    // The list's codes are 1 to tick, 0 to untick and 2 to invert.
    if (chosen) ListaPopUpClick(chosen == all ? 1 : chosen == none ? 0 : 2);
    (void)invert;
  });
  // FormCreate: the first page.
  ui->MainPage->setCurrentWidget(ui->TabBasico);
}

// Defined here, where the generated Ui class is complete, since unique_ptr needs the full type to
// delete it.
TQuenzFiltroClientesForm::~TQuenzFiltroClientesForm() = default;

// The order must match TClientFilterRow: LayOutRows pairs these rows with the Shown flags by
// position, while RowShown looks the same flags up by enumerator. Button is null for rows without
// a picker, and Shape is null when no frame of that name exists.
std::array<TFilterRow, kClientFilterRowCount> TQuenzFiltroClientesForm::Rows() const {
  auto shape = [this](const char* name) { return findChild<QFrame*>(name); };
  return {TFilterRow{ui->L_Autorizado, ui->EditAutorizado, ui->DetalleAutorizados006, shape("ShapeAutorizado")},
          TFilterRow{ui->L_Vendedor, ui->EditVendedor, ui->DetalleVendedor006, shape("ShapeVendedor")},
          TFilterRow{ui->L_Cobrador, ui->EditCobrador, ui->DetalleCobrador006, shape("ShapeCobrador")},
          TFilterRow{ui->L_Zonas, ui->EditZonas, ui->DetalleZonas006, shape("ShapeZonas")},
          TFilterRow{ui->L_Usuario, ui->EditUsuario, ui->DetalleUsuarios006, shape("ShapeUsuario")},
          TFilterRow{ui->L_Fecha, ui->EditFecha, nullptr, shape("ShapeFecha")},
          TFilterRow{ui->L_Clasificacion, ui->ComboOperacion, nullptr, shape("ShapeClasificacion")},
          TFilterRow{ui->L_Centro, ui->Edit_CentroDeCosto, ui->BInfoCentro_006, shape("ShapeCentro")}};
}

// The order is that of Transacciones in the client report choices, which FillChoices fills by
// position.
std::array<QCheckBox*, 8> TQuenzFiltroClientesForm::TransactionBoxes() const {
  return {ui->CheckFacturas, ui->CheckNotasDebito, ui->CheckChequesDevueltos, ui->CheckGiros,
          ui->CheckNotasCredito, ui->CheckPagos, ui->CheckAdelantos, ui->CheckAbonoApartados};
}

std::array<ui::TQuenzNumberEdit*, 7> TQuenzFiltroClientesForm::AgingBoxes() const {
  return {ui->EditVence1, ui->EditVence2, ui->EditVence3, ui->EditVence4,
          ui->EditVence5, ui->EditVence6, ui->EditVence7};
}

bool TQuenzFiltroClientesForm::RowShown(TClientFilterRow Row) const { return FShown[Row]; }

// Setup belongs here, once per window: for supplier invoices with accounting installed it appends
// items to ComboOrden, and a second call would append them again.
TQuenzFiltroClientesForm* TQuenzFiltroClientesForm::CreateFiltro(QWidget* Owner, int EsProveedor, int Kind) {
  auto* form = ui::TForm::Create<TQuenzFiltroClientesForm>(Owner);
  form->Setup(EsProveedor, Kind);
  return form;
}

void TQuenzFiltroClientesForm::Setup(int EsProveedor, int Kind) {
  // Both flags are set before anything else because LayOutRows, called further down, branches on
  // them.
  FSoloEgresos = Kind == kSupplierInvoices;
  FSinTransacciones = Kind == kClientGeneral || Kind == kClientLabels;
  FEsProveedor = static_cast<std::uint8_t>(EsProveedor);
  FGrupoReporte = static_cast<std::uint8_t>(Kind);
  const bool clients = EsProveedor == 0;
  // The client list's titles and tool item.
  TClientFilterData data;
  data.EsProveedor = !clients;
  data.Kind = Kind;
  std::string tituloVendedor, tituloZona;
  if (clients) {
    // The client list's column titles decide which rows can appear. For suppliers, or when the
    // layout cannot be read, the titles stay empty and the seller, collector, zone and birth date
    // flags below become false.
    if (const auto list = ReadListLayout(shell::kClientsWindowClass, this)) {
      FTituloFechaNacimiento = list->FieldTitle("FC_FECHANACIMIENTO");
      FTituloCobrador = list->FieldTitle("FC_COBRADOR");
      tituloVendedor = list->FieldTitle("FC_VENDEDOR");
      tituloZona = list->FieldTitle("FC_ZONA");
      data.AutorizadosTool = list->HasToolItem(12);
    }
    data.Autorizados = TableHasRecords("Sautorizados");
    data.Vendedores = TableHasRecords("Svendedores");
    data.Zonas = TableHasRecords("Szonas");
  }
  data.TituloVendedor = !tituloVendedor.empty();
  data.TituloCobrador = !FTituloCobrador.empty();
  data.TituloZona = !tituloZona.empty();
  data.TituloNacimiento = !FTituloFechaNacimiento.empty();
  data.PermisoUsuario = SalesUserFilterPermission();
  data.UsuarioConectado = !shell::SessionUser().UserCode.empty();
  // BindClasificaciones leaves the combo enabled only when there are classifications, so its
  // enabled state doubles as the "has data" flag. Here it is read as it stands at the time of
  // Setup.
  data.ClasificacionActiva = ui->ComboOperacion->isEnabled();
  const shell::TUserModuleGlobals& modules = shell::UserModuleGlobals();
  // The same policy index is looked up in the receivables or the payables options, according to
  // the side the report is on.
  data.PermisoCentro = (clients ? modules.CxCAvanzadas : modules.CxPAvanzadas)[kClientCostCentrePolicy];
  data.Contabilidad = shell::AccountingInstalled();
  // The rows and their labels.
  const shell::TSessionSettings& s = shell::SessionSettings();
  ui->L_Autorizado->setText(ToQ(ClientFilterRowCaption(ClientFilterName(s.NameAutorizados, "Autorizados"))));
  ui->L_Vendedor->setText(ToQ(ClientFilterRowCaption(MenuTitleOf("Menu_Vendedores", "&Vendedores"))));
  // Without a title the label is left empty, as the caption helper would turn an empty title into
  // " : ". FillChoices passes this text on as TituloCobrador.
  ui->L_Cobrador->setText(ToQ(FTituloCobrador.empty() ? std::string() : ClientFilterRowCaption(FTituloCobrador)));
  ui->L_Zonas->setText(ToQ(ClientFilterRowCaption(MenuTitleOf("Menu_Zonas", "&Zonas"))));
  if (!FTituloFechaNacimiento.empty()) ui->L_Fecha->setText(ToQ(ClientFilterRowCaption(FTituloFechaNacimiento)));
  // Must come before the button and panel placement below: this call sets the window's height and
  // the buttons' vertical positions, while the later moves only adjust what depends on them.
  LayOutRows(ClientFilterRows(data));
  const std::string entity =
      clients ? MenuTitleOf("Menu_Clientes", "C&lientes") : MenuTitleOf("Menu_Proveedores", "&Proveedores");
  SetCaption(ToQ("Fitro Operaciones de " + entity));
  // In these three kinds the date range applies to the due date of the document, so the panel is
  // retitled.
  if (Kind == kClientPending || Kind == kClientAging || Kind == kClientAgingMovements)
    ui->PanelFechas->setTitle("Vencimiento del documento");
  // Centred vertically on the height LayOutRows has just set; the horizontal centring is left to
  // B_Filtro025Click.
  ui->PanelVencimientos->move(ui->PanelVencimientos->x(), (height() - ui->PanelVencimientos->height()) / 2);
  ui->B_Filtro025->setVisible(Kind == kClientAging || Kind == kClientRetentions);
  // isHidden is asked instead of isVisible because the window itself is not on screen yet, and
  // isVisible would be false for every child. With the filter button at x 200 and an accept button
  // 75 wide, accept goes to 200 - 10 - 75 = 115.
  if (!ui->B_Filtro025->isHidden())
    ui->B_Aceptar001->move(ui->B_Filtro025->x() - 10 - ui->B_Aceptar001->width(), ui->B_Aceptar001->y());
  if (Kind == kSupplierInvoices) {
    ui->ComboOrden->setItemText(1, ToQ(MenuTitleOf("Menu_Proveedores", "&Proveedores")));
    ui->ComboOrden->setItemText(2, ui->L_Clasificacion->text());
    if (shell::AccountingInstalled()) {
      // These become items 3 to 6. ComboOrdenChange depends on those positions, so new orders
      // belong at the end.
      for (const char* item : {"Centos de Costo x Movimiento", "Cuentas Contables", "Centos de Costo x Cuenta", "Terceros"})
        ui->ComboOrden->addItem(QString::fromUtf8(item));
      ui->CheckCuentas->setVisible(modules.CxPAvanzadas[kSupplierAccountsPolicy]);
    }
  }
  // The configured names.
  const std::string clasificacion = ClientFilterName(s.NameClasificacion, "Clasificación");
  ui->L_Clasificacion->setText(ToQ(clasificacion));
  ui->CheckClasificacion->setText(ToQ("Activar " + shell::StripTrailingColon(clasificacion)));
  ui->CheckGiros->setText(ToQ(shell::StripTrailingColon(ClientFilterName(s.NameGiros, "Giros"))));
  // For suppliers the box is both hidden and unticked, because FillChoices copies the tick of
  // hidden boxes too.
  ui->CheckAbonoApartados->setVisible(clients);
  ui->CheckAbonoApartados->setChecked(clients);
}

// Stacks the shown rows without gaps, then places the groups and the accept button under them and
// sizes the window to fit. It works on the flags from ClientFilterRows and keeps a copy in FShown
// for RowShown.
void TQuenzFiltroClientesForm::LayOutRows(const std::array<bool, kClientFilterRowCount>& Shown) {
  FShown = Shown;
  const bool flat = shell::SessionSettings().MostrarSombras;
  // Starts at the designed top of the first box. That box is either left where it is or moved to
  // this same position, so a repeated call starts from the same point.
  int position = ui->EditAutorizado->y(), removed = 0;
  const auto rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TFilterRow& row = rows[i];
    if (!Shown[i]) {
      for (QWidget* w : {static_cast<QWidget*>(row.Label), row.Box, static_cast<QWidget*>(row.Button),
                         static_cast<QWidget*>(row.Shape)})
        if (w) w->hide();
      removed += row.Box->height() + 9;
      continue;
    }
    // Only a shown row advances the position: with a box 21 high at 40, the next shown row starts
    // at 40 + 21 + 10 = 71, however many hidden rows lie between.
    row.Box->move(row.Box->x(), position);
    row.Box->show();
    if (row.Button) row.Button->move(row.Button->x(), position);
    if (row.Shape) {
      row.Shape->move(row.Shape->x(), position + 5);
      row.Shape->setVisible(flat);
    }
    row.Label->move(row.Label->x(), position + 2);
    position += row.Box->height() + 10;
  }
  // The two side check boxes follow the final place and visibility of their rows, so this has to
  // wait until the loop is over.
  ui->CheckMeses->move(ui->CheckMeses->x(), ui->EditFecha->y() + 2);
  ui->CheckMeses->setVisible(!ui->EditFecha->isHidden());
  ui->CheckClasificacion->move(ui->CheckClasificacion->x(), ui->ComboOperacion->y() + 2);
  ui->CheckClasificacion->setVisible(!ui->ComboOperacion->isHidden());
  // All three groups get the same top, directly under the last shown row; the branches below
  // choose which of them stay visible.
  for (QWidget* w : {static_cast<QWidget*>(ui->GroupTransacciones), static_cast<QWidget*>(ui->PanelFechas),
                     static_cast<QWidget*>(ui->GroupEgresos)})
    w->move(w->x(), position);
  if (FSoloEgresos) {
    ui->GroupTransacciones->hide();
    ui->GroupEgresos->move(ui->GroupTransacciones->x(), position);
    ui->GroupEgresos->show();
    ui->B_Aceptar001->move(ui->B_Aceptar001->x(), ui->GroupEgresos->y() + ui->GroupEgresos->height() + 7);
    // The egress report opens on the current fiscal period.
    ui->FechaDesde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
    ui->FechaHasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
  } else if (FSinTransacciones) {
    ui->PanelFechas->hide();
    ui->GroupTransacciones->hide();
    removed += ui->GroupTransacciones->height();
    ui->B_Aceptar001->move(ui->B_Aceptar001->x(), position + 5);
  } else {
    ui->B_Aceptar001->move(ui->B_Aceptar001->x(), ui->GroupTransacciones->y() + ui->GroupTransacciones->height() + 7);
  }
  // The egress group is higher than the transactions: the window keeps room for it.
  const int bottom = ui->B_Aceptar001->y() + ui->B_Aceptar001->height() + 10;
  // The height follows from the accept button: at y 300 and 25 high, bottom is 335 and the window
  // becomes 339.
  ui->PanelBack->resize(ui->PanelBack->width(), bottom);
  ui->MainPage->resize(ui->MainPage->width(), bottom);
  resize(width(), bottom + 4);
  (void)removed;
  ui->B_Filtro025->move(ui->B_Filtro025->x(), ui->B_Aceptar001->y());
}

// Drops the invoice, returned cheque and giro boxes and lets the remaining ones move into the
// freed places. With Entidad 0 the debit note stays where it is; otherwise the credit note takes
// its place and CheckAbonoApartados takes that of the giros.
void TQuenzFiltroClientesForm::AjustarTransacciones(int Kind, int Entidad) {
  // Remembers whether the box was already hidden, for example by HidePayments, so that the last
  // step does not bring it back.
  const bool adelantosVisible = !ui->CheckAdelantos->isHidden();
  for (QCheckBox* b : {ui->CheckFacturas, ui->CheckChequesDevueltos, ui->CheckGiros}) b->hide();
  const QPoint facturas = ui->CheckFacturas->pos(), cheques = ui->CheckChequesDevueltos->pos(),
               debito = ui->CheckNotasDebito->pos(), giros = ui->CheckGiros->pos();
  ui->CheckPagos->move(facturas);
  ui->CheckAdelantos->move(cheques);
  if (Entidad == 0) {
    ui->CheckNotasCredito->hide();
    ui->CheckAbonoApartados->hide();
    ui->CheckFechaLibro->setVisible(Kind == kClientRetentions);
  } else {
    ui->CheckNotasDebito->hide();
    ui->CheckNotasCredito->move(debito);
    ui->CheckAbonoApartados->move(giros);
  }
  ui->CheckAdelantos->setVisible(adelantosVisible && Kind != kClientRetentions);
  // Depends on the state CheckAdelantos was given just above, so the two statements must keep this
  // order.
  ui->CheckAbonoApartados->setVisible(!ui->CheckAdelantos->isHidden() && Kind != kClientRetentions &&
                                      FEsProveedor == 0);
}

// Call after BindClasificaciones, whose result it reads from the combo's enabled state. FShown is
// updated together with the widgets so that RowShown keeps telling the truth about the row.
void TQuenzFiltroClientesForm::AjustarClasificacion() {
  ui->ComboOperacion->setVisible(ui->ComboOperacion->isEnabled() && !FSinTransacciones);
  const bool shown = !ui->ComboOperacion->isHidden();
  if (QFrame* shape = findChild<QFrame*>("ShapeClasificacion"))
    shape->setVisible(shown && shell::SessionSettings().MostrarSombras);
  ui->L_Clasificacion->setVisible(shown);
  ui->CheckClasificacion->setVisible(shown);
  FShown[kCfClasificacion] = shown;
  if (!shown && !FSinTransacciones && !FSoloEgresos)
    ui->GroupTransacciones->move(ui->GroupTransacciones->x(),
                                 ui->ComboOperacion->y() + ui->ComboOperacion->height() + 10);
}

// Keeps the combo and FClasificacionCodigos parallel, entry by entry. With no classifications the
// combo shows a notice that has no code behind it, and is disabled.
void TQuenzFiltroClientesForm::BindClasificaciones() {
  ui->ComboOperacion->clear();
  FClasificacionCodigos.clear();
  for (const TClassification& c : ReadClassifications()) {
    ui->ComboOperacion->addItem(ToQ(c.Nombre));
    FClasificacionCodigos.push_back(c.Codigo);
  }
  if (FClasificacionCodigos.empty()) {
    ui->ComboOperacion->addItem(QStringLiteral("Archivo sin información"));
    ui->ComboOperacion->setEnabled(false);
  } else {
    ui->ComboOperacion->setEnabled(true);
  }
  ui->ComboOperacion->setCurrentIndex(0);
}

// Returns 0 for no selection (-1) and for the notice of an empty list, whose index 0 lies beyond
// the empty code vector. FillChoices takes 0 as "no classification".
std::int32_t TQuenzFiltroClientesForm::ClasificacionCodigo() const {
  const int i = ui->ComboOperacion->currentIndex();
  return i >= 0 && i < static_cast<int>(FClasificacionCodigos.size()) ? FClasificacionCodigos[static_cast<std::size_t>(i)]
                                                                        : 0;
}

// The number boxes hold their value multiplied by 10000, so 30 days is stored as 300000. Decimals
// are dropped: 12.5 reads as 12.
TAgingBoxes TQuenzFiltroClientesForm::Vencimientos() const {
  TAgingBoxes boxes{};
  const auto edits = AgingBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i] = static_cast<int>(edits[i]->InitText() / 10000);
  return boxes;
}

void TQuenzFiltroClientesForm::SetVencimientos(const TAgingBoxes& Boxes) {
  const auto edits = AgingBoxes();
  // The cast comes before the multiplication so that the product is formed in Currency and not in
  // int, which would overflow above 214748.
  for (std::size_t i = 0; i < Boxes.size(); ++i) edits[i]->SetInitText(static_cast<entry::Currency>(Boxes[i]) * 10000);
}

// Splits each list text at the first tab, where CargarRetenciones put the code after the
// description. A text without a tab gives an empty code.
std::vector<std::pair<std::string, bool>> TQuenzFiltroClientesForm::RetentionItems() const {
  std::vector<std::pair<std::string, bool>> items;
  for (int i = 0; i < ui->ListaRetencion->count(); ++i) {
    const QListWidgetItem* item = ui->ListaRetencion->item(i);
    const QString text = item->text();
    const qsizetype tab = text.indexOf('\t');
    items.emplace_back(tab < 0 ? std::string() : text.mid(tab + 1).toStdString(), item->checkState() == Qt::Checked);
  }
  return items;
}

// Modo 0 saves the boxes and other values load them, with separate files for clients and
// suppliers. A failure in either direction is ignored and leaves the boxes as they are, so the
// dialog stays usable without the file.
void TQuenzFiltroClientesForm::ArchivoVencimientos(int Modo) {
  const std::string path = os::NativePathFromUtf8(shell::FolderSettings().DirectorioMetrics + AgingFileName(FEsProveedor == 1));
  try {
    if (Modo == 0) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << AgingFileText(Vencimientos());
    } else {
      std::ifstream in(path, std::ios::binary);
      if (!in) return;
      std::ostringstream text;
      text << in.rdbuf();
      // Starts from the values on screen, so that whatever ReadAgingFile does not set keeps its
      // present value.
      TAgingBoxes boxes = Vencimientos();
      ReadAgingFile(text.str(), boxes);
      SetVencimientos(boxes);
    }
  } catch (...) {
  }
}

// All seven boxes are read and written back, since AgingBoxExit works on the whole set and not
// just on the box being left.
void TQuenzFiltroClientesForm::EditVenceExit(int Tag) {
  TAgingBoxes boxes = Vencimientos();
  AgingBoxExit(boxes, Tag);
  SetVencimientos(boxes);
}

// Changes the boxes only; the file keeps its old values until the panel is accepted.
void TQuenzFiltroClientesForm::B_Restablece023Click() { SetVencimientos(kAgingDefaults); }

// Gives the main panel back to the user and saves the limits. This is the path that writes the
// file; closing the window hides the panel without saving.
void TQuenzFiltroClientesForm::B_Acep001Click() {
  ui->PanelVencimientos->hide();
  ui->PanelBack->setEnabled(true);
  ArchivoVencimientos(0);
}

void TQuenzFiltroClientesForm::B_Filtro025Click() {
  if (FGrupoReporte == kClientAging) {
    // Disabling the main panel makes the aging panel act as a modal step inside the window.
    // B_Acep001Click and FormClose both enable it again.
    ui->PanelBack->setEnabled(false);
    ui->PanelVencimientos->move((width() - ui->PanelVencimientos->width()) / 2, ui->PanelVencimientos->y());
    ui->PanelVencimientos->raise();
    ui->PanelVencimientos->show();
    ui->EditVence2->setFocus();
  } else if (FGrupoReporte == kClientRetentions) {
    CargarRetenciones();
  }
}

// Reads the retention types on first use and shows their page. FListaRetencionTag becomes 1 once
// the list has entries, so later visits keep the user's ticks; an empty list leaves it 0, gives
// standard message 9 and is read again on the next click.
void TQuenzFiltroClientesForm::CargarRetenciones() {
  if (FListaRetencionTag == 0) {
    try {
      TTarvelTable t(nullptr);
      shell::OpenDataTable(&t, "STipoRetencion");
      t.SetIndexName("FRET_KEYDESCRIPCION");
      // A first pass counts the records to scale the meter: the third of 12 shows 3 * 100 / 12 =
      // 25. The minimum of 1 keeps the divisor above zero.
      int count = 0;
      for (t.First(); !t.Eof(); t.Next()) ++count;
      count = std::max(1, count);
      ui->k7Meter->setValue(0);
      ui->k7Meter->show();
      int read = 0;
      for (t.First(); !t.Eof(); t.Next()) {
        // The 200 blanks push the tab and the code out of sight, while RetentionItems can still
        // find them in the text.
        const std::string text = t.FieldByName("FRET_DESCRIPCION")->AsString() + std::string(200, ' ') + "\t" +
                                 t.FieldByName("FRET_CODIGO")->AsString();
        auto* item = new QListWidgetItem(ToQ(text), ui->ListaRetencion);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        ++read;
        ui->k7Meter->setValue(read * 100 / count);
      }
      t.SetIndexName("");
      t.Close();
    } catch (...) {
    }
    // Every type starts ticked. Setting the state is also what makes the tick box appear, since a
    // list item without one shows none. This and hiding the meter stand outside the try so that
    // they happen after a failed read as well.
    for (int i = 0; i < ui->ListaRetencion->count(); ++i) ui->ListaRetencion->item(i)->setCheckState(Qt::Checked);
    ui->k7Meter->hide();
  }
  if (ui->ListaRetencion->count() > 0) {
    FListaRetencionTag = 1;
    ui->MainPage->setCurrentWidget(ui->TabRetenciones);
  } else {
    ShowStandardMessage(9);
  }
}

void TQuenzFiltroClientesForm::ListaPopUpClick(int Tag) {
  for (int i = 0; i < ui->ListaRetencion->count(); ++i) {
    QListWidgetItem* item = ui->ListaRetencion->item(i);
    const bool checked = Tag == 2 ? item->checkState() != Qt::Checked : Tag == 1;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Writes every check box in the group. Even "Marcar Todas" unticks those that are hidden, disabled
// or not tagged 1, so FillChoices does not pick up a tick the user cannot see.
void TQuenzFiltroClientesForm::MarcarTodas1Click(int Tag) {
  for (QCheckBox* box : ui->GroupTransacciones->findChildren<QCheckBox*>())
    box->setChecked(!box->isHidden() && box->isEnabled() && Tag == 1 && ui::TagOf(box) == 1);
}

// Order 0 allows the accounts box but not the movement detail. Orders 1 to 3 allow the detail, and
// the accounts only while the detail is ticked. From 4 on only the detail remains.
void TQuenzFiltroClientesForm::ComboOrdenChange(int Index) {
  ui->CheckCuentas->setEnabled(Index < 3);
  ui->CheckDetalleMov->setEnabled(Index != 0);
  if (Index >= 1 && Index <= 3)
    ui->CheckCuentas->setEnabled(ui->CheckDetalleMov->isEnabled() && ui->CheckDetalleMov->isChecked());
  // A box that becomes disabled also loses its tick, so it does not come back ticked when another
  // order enables it.
  if (!ui->CheckDetalleMov->isEnabled()) ui->CheckDetalleMov->setChecked(false);
  if (!ui->CheckCuentas->isEnabled()) ui->CheckCuentas->setChecked(false);
}

// Applies the same rule for orders 1 to 3 when the user changes the detail box; in other orders
// the accounts box does not depend on it.
void TQuenzFiltroClientesForm::CheckDetalleMovClick() {
  const int i = ui->ComboOrden->currentIndex();
  if (i < 1 || i > 3) return;
  ui->CheckCuentas->setEnabled(ui->CheckDetalleMov->isChecked());
  if (!ui->CheckCuentas->isEnabled()) ui->CheckCuentas->setChecked(false);
}

void TQuenzFiltroClientesForm::DetallarCliente006Click(QObject* Sender) {
  // Returns the chosen key, or an empty text when the window cannot be made.
  auto pick = [this](const char* ClassName) -> std::string {
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, this);
    if (!made) return "";
    made.Window->SetHideDetails(true);
    made.Window->OpenInquiry(true, "");
    return made.Window->ChosenKey();
  };
  switch (ui::TagOf(Sender)) {
    case 0: {
      // Authorised persons are listed for a single client, so the pick is refused until
      // FCodigoCliente holds a code.
      if (FCodigoCliente.empty()) {
        ui::MessageDlg("Debe especificarse los mismos valores en desde y hasta para el campo de " +
                           MenuTitleOf("Menu_Clientes", "C&lientes"),
                       ui::TMsgDlgType::mtWarning, ui::mbOK);
        return;
      }
      // The box is emptied before the pick, so a cancelled one leaves no filter text.
      // FCodigoAutorizado changes only when a record is found and therefore counts only while the
      // box has text.
      ui->EditAutorizado->clear();
      auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kAuthorisedPersonsWindowClass, this);
      if (!made) return;
      if (auto* persons = dynamic_cast<shell::IAuthorisedPersonsWindow*>(made.Form.get()))
        persons->SetClientCode(FCodigoCliente);
      // The client code has to be set before OpenInquiry, which runs the listing.
      made.Window->SetHideDetails(true);
      made.Window->OpenInquiry(true, "");
      const std::string key = made.Window->ChosenKey();
      if (key.empty()) return;
      TTarvelTable t(nullptr);
      shell::OpenDataTable(&t, "Sautorizados");
      t.SetIndexName("");
      // The box shows the description while the field keeps the key.
      if (t.FindKey({data::TVariant::FromString(key)})) {
        ui->EditAutorizado->setText(ToQ(t.FieldByName("FCA_DESCRIPCION")->AsString()));
        FCodigoAutorizado = key;
      }
      t.Close();
      break;
    }
    // Sellers, collectors and zones put the key itself in the box, with no separate code field.
    // Collectors are picked from the same window as sellers.
    case 1: ui->EditVendedor->clear(); ui->EditVendedor->setText(ToQ(pick(shell::kSellersWindowClass))); break;
    case 4: ui->EditCobrador->clear(); ui->EditCobrador->setText(ToQ(pick(shell::kSellersWindowClass))); break;
    case 2: ui->EditZonas->clear(); ui->EditZonas->setText(ToQ(pick(shell::kZonesWindowClass))); break;
    case 3:
      ui->EditUsuario->clear();
      if (const auto user = PickReportUser(this)) {
        ui->EditUsuario->setText(ToQ(user->Nombre));
        FCodigoUsuario = user->Code;
      }
      break;
    default: break;
  }
}

// The reverse of the user pick: the code goes into the box and the description into the field.
void TQuenzFiltroClientesForm::BInfoCentro_006Click() {
  ui->Edit_CentroDeCosto->clear();
  if (const auto centre = PickCostCentre(this)) {
    ui->Edit_CentroDeCosto->setText(ToQ(centre->Code));
    FDescripcionCentro = centre->Descripcion;
  }
}

// Clears text and code together, so neither can outlive the other.
void TQuenzFiltroClientesForm::ForgetAutorizado() {
  FCodigoAutorizado.clear();
  ui->EditAutorizado->clear();
}

void TQuenzFiltroClientesForm::SetNoteCaptions(const std::string& Debit, const std::string& Credit) {
  ui->CheckNotasDebito->setText(ToQ(Debit));
  ui->CheckNotasCredito->setText(ToQ(Credit));
}

// Appends to the present caption, so call it once, and after SetNoteCaptions, which replaces the
// whole text.
void TQuenzFiltroClientesForm::MarkPendingNote(bool Credit) {
  QCheckBox* note = Credit ? ui->CheckNotasCredito : ui->CheckNotasDebito;
  note->setText(note->text() + " (Pendientes)");
}

// Unticking is needed as well as disabling, because FillChoices copies this box's tick without
// asking whether it is enabled.
void TQuenzFiltroClientesForm::DisablePayments() {
  ui->CheckPagos->setChecked(false);
  ui->CheckPagos->setEnabled(false);
}

void TQuenzFiltroClientesForm::HidePayments() {
  for (QCheckBox* b : {ui->CheckPagos, ui->CheckAdelantos, ui->CheckAbonoApartados}) b->hide();
}

void TQuenzFiltroClientesForm::ShowOtrasRetenciones(bool Shown) { ui->CheckOtrasRetenciones->setVisible(Shown); }

void TQuenzFiltroClientesForm::FillChoices(TClientReportChoices& c) const {
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  // A hidden row gives an empty title, which tells it apart from a shown row with no entry.
  auto rowLabel = [this](TClientFilterRow row, const QLabel* label) {
    return RowShown(row) ? label->text().toStdString() : std::string();
  };
  c.TituloVendedor = rowLabel(kCfVendedor, ui->L_Vendedor);
  c.TituloAutorizado = rowLabel(kCfAutorizado, ui->L_Autorizado);
  c.TituloZona = rowLabel(kCfZona, ui->L_Zonas);
  c.TituloUsuario = rowLabel(kCfUsuario, ui->L_Usuario);
  c.UsuarioNombre = text(ui->EditUsuario);
  c.UsuarioCodigo = FCodigoUsuario;
  c.FechaNacimiento = text(ui->EditFecha);
  c.Meses = ui->CheckMeses->isChecked();
  c.Vendedor = text(ui->EditVendedor);
  c.Autorizado = text(ui->EditAutorizado);
  c.AutorizadoCodigo = FCodigoAutorizado;
  c.Zona = text(ui->EditZonas);
  c.Cobrador = text(ui->EditCobrador);
  c.TituloCobrador = ui->L_Cobrador->text().toStdString();
  // Three conditions must hold together: the row is shown, its box is ticked and the selected
  // entry has a real code. Otherwise the classification fields of c are left untouched.
  c.ConClasificacion =
      !ui->ComboOperacion->isHidden() && ui->CheckClasificacion->isChecked() && ClasificacionCodigo() != 0;
  if (c.ConClasificacion) {
    c.Clasificacion = ui->ComboOperacion->currentText().toStdString();
    c.ClasificacionCodigo = ClasificacionCodigo();
  }
  const auto boxes = TransactionBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) c.Transacciones[i] = boxes[i]->isChecked();
  c.TipoEgreso = ui->Combo_Tipo->currentIndex();
  c.OrdenEgreso = ui->ComboOrden->currentIndex();
  // "Checked and enabled" is the box's own state: the owner's run disables
  // its panel while the block is filled.
  c.DetalleMov = ui->CheckDetalleMov->isChecked() && ui->CheckDetalleMov->isEnabled();
  c.Cuentas = ui->CheckCuentas->isChecked() && ui->CheckCuentas->isEnabled();
  c.FechaLibro = ui->CheckFechaLibro->isChecked() && ui->CheckFechaLibro->isEnabled();
  c.OtrasRetenciones = ui->CheckOtrasRetenciones->isChecked();
  c.FechaDesde = text(ui->FechaDesde);
  c.FechaHasta = text(ui->FechaHasta);
  c.Centro = text(ui->Edit_CentroDeCosto);
  c.CentroDescripcion = FDescripcionCentro;
  c.Documento = text(ui->EditDocumento);
  // Undoes the scaling of the number box: 12.34 is held as 123400 and comes out as 12.34.
  c.Monto = static_cast<double>(ui->EditFiltroMonto->InitText()) / 10000.0;
  const TAgingBoxes aging = Vencimientos();
  // Only boxes 2, 4 and 6 are passed on, which are elements 1, 3 and 5.
  c.Vencimientos = {aging[1], aging[3], aging[5]};
  // Lets the reader of the choices tell a list that was not loaded from one in which nothing is
  // ticked.
  c.ListaRetencionesCargada = FListaRetencionTag == 1;
  c.ListaRetenciones = RetentionItems();
}

// The caller sets r.Clientes beforehand, since it is read here, and passes an empty
// RetencionesMarcadas, since codes are appended to it.
void TQuenzFiltroClientesForm::FillChoices(TRetentionDocumentChoices& r) const {
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  // An empty date and one that cannot be read both give 0.
  auto dateOf = [](const QLineEdit* e) -> TDateTime {
    const std::string text = e->text().trimmed().toStdString();
    if (text.empty()) return 0;
    TDateTime d = 0;
    return TryStrToDate(text, d, GetFormatSettings()) ? d : 0;
  };
  r.Zona = text(ui->EditZonas);
  r.Vendedor = text(ui->EditVendedor);
  r.Cobrador = text(ui->EditCobrador);
  // Taken only from a shown row, so text left in a hidden box does not filter.
  r.FechaNacimiento = RowShown(kCfNacimiento) ? text(ui->EditFecha) : std::string();
  r.MesCompleto = ui->CheckMeses->isChecked();
  r.FechaDesde = dateOf(ui->FechaDesde);
  r.FechaHasta = dateOf(ui->FechaHasta);
  r.UsarFechaLibro = !r.Clientes && ui->CheckFechaLibro->isChecked();
  r.ConClasificacion =
      !ui->ComboOperacion->isHidden() && ui->CheckClasificacion->isChecked() && ClasificacionCodigo() != 0;
  // Passed even when ConClasificacion is false, so check that flag before using the code.
  r.Clasificacion = ClasificacionCodigo();
  r.ConUsuario = !ui->EditUsuario->text().isEmpty();
  r.CodigoUsuario = FCodigoUsuario;
  r.ConAutorizado = !ui->EditAutorizado->text().isEmpty();
  r.CodigoAutorizado = FCodigoAutorizado;
  r.ListaRetencionesCargada = FListaRetencionTag == 1;
  for (const auto& [code, checked] : RetentionItems())
    if (checked) r.RetencionesMarcadas.push_back(code);
}

void TQuenzFiltroClientesForm::FormShow() {
  TEForm::FormShow();
  // Setup does not touch this flag, so it is applied at each showing. The date panel moves to the
  // left edge of the hidden group, and repeating this changes nothing.
  if (FSinGrupoTransacciones) {
    ui->GroupTransacciones->hide();
    ui->PanelFechas->move(ui->GroupTransacciones->x(), ui->PanelFechas->y());
  }
}

// Puts the window back on its first page with the main panel enabled, so the next showing does not
// start inside the aging panel or the retention list.
void TQuenzFiltroClientesForm::FormClose(ui::TCloseAction& Action) {
  ui->PanelVencimientos->hide();
  ui->PanelBack->setEnabled(true);
  ui->MainPage->setCurrentWidget(ui->TabBasico);
  TEForm::FormClose(Action);
}

// Backspace removes the whole entry and the key goes no further, because a partly deleted name or
// code would no longer match the pick it came from.
bool TQuenzFiltroClientesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace)
    for (QLineEdit* e : {ui->EditAutorizado, ui->EditUsuario, ui->Edit_CentroDeCosto})
      if (Watched == e) {
        e->clear();
        return true;
      }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzFiltroClientesForm.cpp"
