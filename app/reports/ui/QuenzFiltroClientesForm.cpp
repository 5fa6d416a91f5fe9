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
  std::string t = shell::StripTrailingColon(Title);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return shell::StripTrailingColon(t) + " : ";
}

std::string ClientFilterName(const std::string& Configured, const char* Default) {
  return Configured.empty() ? std::string(Default) : Configured;
}

}  // namespace

QPointer<TQuenzFiltroClientesForm>& QuenzFiltroClientesForm() {
  static QPointer<TQuenzFiltroClientesForm> form;
  return form;
}

TQuenzFiltroClientesForm::TQuenzFiltroClientesForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzFiltroClientesForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  MainPage = r.MainPage, TabBasico = r.TabBasico, TabRetenciones = r.TabRetenciones, PanelBack = r.PanelBack;
  EditAutorizado = r.EditAutorizado, EditVendedor = r.EditVendedor, EditCobrador = r.EditCobrador;
  EditZonas = r.EditZonas, EditUsuario = r.EditUsuario, Edit_CentroDeCosto = r.Edit_CentroDeCosto;
  EditDocumento = r.EditDocumento;
  DetalleAutorizados006 = r.DetalleAutorizados006, DetalleVendedor006 = r.DetalleVendedor006;
  DetalleCobrador006 = r.DetalleCobrador006, DetalleZonas006 = r.DetalleZonas006;
  DetalleUsuarios006 = r.DetalleUsuarios006, BInfoCentro_006 = r.BInfoCentro_006;
  L_Autorizado = r.L_Autorizado, L_Vendedor = r.L_Vendedor, L_Cobrador = r.L_Cobrador, L_Zonas = r.L_Zonas;
  L_Usuario = r.L_Usuario, L_Fecha = r.L_Fecha, L_Clasificacion = r.L_Clasificacion, L_Centro = r.L_Centro;
  EditFecha = r.EditFecha, FechaDesde = r.FechaDesde, FechaHasta = r.FechaHasta;
  CheckMeses = r.CheckMeses, CheckClasificacion = r.CheckClasificacion, CheckFechaLibro = r.CheckFechaLibro;
  ComboOperacion = r.ComboOperacion;
  PanelFechas = r.PanelFechas, GroupTransacciones = r.GroupTransacciones, GroupEgresos = r.GroupEgresos;
  CheckFacturas = r.CheckFacturas, CheckNotasDebito = r.CheckNotasDebito, CheckNotasCredito = r.CheckNotasCredito;
  CheckGiros = r.CheckGiros, CheckChequesDevueltos = r.CheckChequesDevueltos, CheckPagos = r.CheckPagos;
  CheckAdelantos = r.CheckAdelantos, CheckAbonoApartados = r.CheckAbonoApartados;
  Combo_Tipo = r.Combo_Tipo, ComboOrden = r.ComboOrden, CheckDetalleMov = r.CheckDetalleMov;
  CheckCuentas = r.CheckCuentas, EditFiltroMonto = r.EditFiltroMonto;
  B_Aceptar001 = r.B_Aceptar001, B_Filtro025 = r.B_Filtro025;
  PanelVencimientos = r.PanelVencimientos;
  EditVence = {r.EditVence1, r.EditVence2, r.EditVence3, r.EditVence4, r.EditVence5, r.EditVence6, r.EditVence7};
  B_Acep001 = r.B_Acep001, B_Restablece023 = r.B_Restablece023;
  ListaRetencion = r.ListaRetencion, CheckOtrasRetenciones = r.CheckOtrasRetenciones, B_OkRet001 = r.B_OkRet001;
  k7Meter = r.k7Meter;
  for (const char* item : {"Todas", "Egresos", "Gastos"}) Combo_Tipo->addItem(QString::fromUtf8(item));
  for (const char* item : {"Documento", "Proveedor", "Clasificación"}) ComboOrden->addItem(QString::fromUtf8(item));
  Combo_Tipo->setCurrentIndex(0);
  ComboOrden->setCurrentIndex(0);
  SetVencimientos(kAgingDefaults);
  for (const TRow& row : Rows())
    if (row.Button && row.Button != BInfoCentro_006)
      connect(row.Button, &QPushButton::clicked, this,
              [this, b = row.Button] { shell::RunHandler([this, b] { DetallarCliente006Click(b); }); });
  connect(BInfoCentro_006, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { BInfoCentro_006Click(); }); });
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(B_Filtro025, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Filtro025Click(); }); });
  connect(B_Acep001, &QPushButton::clicked, this, [this] { B_Acep001Click(); });
  connect(B_Restablece023, &QPushButton::clicked, this, [this] { B_Restablece023Click(); });
  connect(B_OkRet001, &QPushButton::clicked, this, [this] { MainPage->setCurrentWidget(TabBasico); });
  connect(ComboOrden, &QComboBox::currentIndexChanged, this, [this](int i) { ComboOrdenChange(i); });
  connect(CheckDetalleMov, &QCheckBox::clicked, this, [this] { CheckDetalleMovClick(); });
  for (int tag : {2, 4, 6}) {
    ui::TQuenzNumberEdit* box = EditVence[static_cast<std::size_t>(tag - 1)];
    connect(box, &QLineEdit::editingFinished, this, [this, tag] { EditVenceExit(tag); });
  }
  for (QLineEdit* e : {EditAutorizado, EditUsuario, Edit_CentroDeCosto}) e->installEventFilter(this);
  // The transaction group's pop-up and the retention list's.
  GroupTransacciones->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GroupTransacciones, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction("Marcar Todas");
    QAction* none = menu.addAction("Desmarcar Todas");
    QAction* chosen = menu.exec(GroupTransacciones->mapToGlobal(at));
    if (chosen) MarcarTodas1Click(chosen == all ? 1 : 0);
    (void)none;
  });
  ListaRetencion->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListaRetencion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction("Marcar Todos");
    QAction* none = menu.addAction("Desmarcar Todos");
    QAction* invert = menu.addAction("Invertir Selección");
    QAction* chosen = menu.exec(ListaRetencion->mapToGlobal(at));
    if (chosen) ListaPopUpClick(chosen == all ? 1 : chosen == none ? 0 : 2);
    (void)invert;
  });
  // FormCreate: the first page.
  MainPage->setCurrentWidget(TabBasico);
}

TQuenzFiltroClientesForm::~TQuenzFiltroClientesForm() = default;

std::array<TQuenzFiltroClientesForm::TRow, kClientFilterRowCount> TQuenzFiltroClientesForm::Rows() const {
  auto shape = [this](const char* name) { return findChild<QFrame*>(name); };
  return {TRow{L_Autorizado, EditAutorizado, DetalleAutorizados006, shape("ShapeAutorizado")},
          TRow{L_Vendedor, EditVendedor, DetalleVendedor006, shape("ShapeVendedor")},
          TRow{L_Cobrador, EditCobrador, DetalleCobrador006, shape("ShapeCobrador")},
          TRow{L_Zonas, EditZonas, DetalleZonas006, shape("ShapeZonas")},
          TRow{L_Usuario, EditUsuario, DetalleUsuarios006, shape("ShapeUsuario")},
          TRow{L_Fecha, EditFecha, nullptr, shape("ShapeFecha")},
          TRow{L_Clasificacion, ComboOperacion, nullptr, shape("ShapeClasificacion")},
          TRow{L_Centro, Edit_CentroDeCosto, BInfoCentro_006, shape("ShapeCentro")}};
}

std::array<QCheckBox*, 8> TQuenzFiltroClientesForm::TransactionBoxes() const {
  return {CheckFacturas, CheckNotasDebito, CheckChequesDevueltos, CheckGiros,
          CheckNotasCredito, CheckPagos, CheckAdelantos, CheckAbonoApartados};
}

bool TQuenzFiltroClientesForm::RowShown(TClientFilterRow Row) const { return FShown[Row]; }

TQuenzFiltroClientesForm* TQuenzFiltroClientesForm::CreateFiltro(QWidget* Owner, int EsProveedor, int Kind) {
  auto* form = ui::TForm::Create<TQuenzFiltroClientesForm>(Owner);
  form->Setup(EsProveedor, Kind);
  return form;
}

void TQuenzFiltroClientesForm::Setup(int EsProveedor, int Kind) {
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
  data.ClasificacionActiva = ComboOperacion->isEnabled();
  const shell::TUserModuleGlobals& modules = shell::UserModuleGlobals();
  data.PermisoCentro = (clients ? modules.CxCAvanzadas : modules.CxPAvanzadas)[kClientCostCentrePolicy];
  data.Contabilidad = shell::AccountingInstalled();
  // The rows and their labels.
  const shell::TSessionSettings& s = shell::SessionSettings();
  L_Autorizado->setText(ToQ(ClientFilterRowCaption(ClientFilterName(s.NameAutorizados, "Autorizados"))));
  L_Vendedor->setText(ToQ(ClientFilterRowCaption(MenuTitleOf("Menu_Vendedores", "&Vendedores"))));
  L_Cobrador->setText(ToQ(FTituloCobrador.empty() ? std::string() : ClientFilterRowCaption(FTituloCobrador)));
  L_Zonas->setText(ToQ(ClientFilterRowCaption(MenuTitleOf("Menu_Zonas", "&Zonas"))));
  if (!FTituloFechaNacimiento.empty()) L_Fecha->setText(ToQ(ClientFilterRowCaption(FTituloFechaNacimiento)));
  LayOutRows(ClientFilterRows(data));
  const std::string entity =
      clients ? MenuTitleOf("Menu_Clientes", "C&lientes") : MenuTitleOf("Menu_Proveedores", "&Proveedores");
  SetCaption(ToQ("Fitro Operaciones de " + entity));
  if (Kind == kClientPending || Kind == kClientAging || Kind == kClientAgingMovements)
    PanelFechas->setTitle("Vencimiento del documento");
  PanelVencimientos->move(PanelVencimientos->x(), (height() - PanelVencimientos->height()) / 2);
  B_Filtro025->setVisible(Kind == kClientAging || Kind == kClientRetentions);
  if (!B_Filtro025->isHidden()) B_Aceptar001->move(B_Filtro025->x() - 10 - B_Aceptar001->width(), B_Aceptar001->y());
  if (Kind == kSupplierInvoices) {
    ComboOrden->setItemText(1, ToQ(MenuTitleOf("Menu_Proveedores", "&Proveedores")));
    ComboOrden->setItemText(2, L_Clasificacion->text());
    if (shell::AccountingInstalled()) {
      for (const char* item : {"Centos de Costo x Movimiento", "Cuentas Contables", "Centos de Costo x Cuenta", "Terceros"})
        ComboOrden->addItem(QString::fromUtf8(item));
      CheckCuentas->setVisible(modules.CxPAvanzadas[kSupplierAccountsPolicy]);
    }
  }
  // The configured names.
  const std::string clasificacion = ClientFilterName(s.NameClasificacion, "Clasificación");
  L_Clasificacion->setText(ToQ(clasificacion));
  CheckClasificacion->setText(ToQ("Activar " + shell::StripTrailingColon(clasificacion)));
  CheckGiros->setText(ToQ(shell::StripTrailingColon(ClientFilterName(s.NameGiros, "Giros"))));
  CheckAbonoApartados->setVisible(clients);
  CheckAbonoApartados->setChecked(clients);
}

void TQuenzFiltroClientesForm::LayOutRows(const std::array<bool, kClientFilterRowCount>& Shown) {
  FShown = Shown;
  const bool flat = shell::SessionSettings().MostrarSombras;
  int position = EditAutorizado->y(), removed = 0;
  const auto rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TRow& row = rows[i];
    if (!Shown[i]) {
      for (QWidget* w : {static_cast<QWidget*>(row.Label), row.Box, static_cast<QWidget*>(row.Button),
                         static_cast<QWidget*>(row.Shape)})
        if (w) w->hide();
      removed += row.Box->height() + 9;
      continue;
    }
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
  CheckMeses->move(CheckMeses->x(), EditFecha->y() + 2);
  CheckMeses->setVisible(!EditFecha->isHidden());
  CheckClasificacion->move(CheckClasificacion->x(), ComboOperacion->y() + 2);
  CheckClasificacion->setVisible(!ComboOperacion->isHidden());
  for (QWidget* w : {static_cast<QWidget*>(GroupTransacciones), static_cast<QWidget*>(PanelFechas),
                     static_cast<QWidget*>(GroupEgresos)})
    w->move(w->x(), position);
  if (FSoloEgresos) {
    GroupTransacciones->hide();
    GroupEgresos->move(GroupTransacciones->x(), position);
    GroupEgresos->show();
    B_Aceptar001->move(B_Aceptar001->x(), GroupEgresos->y() + GroupEgresos->height() + 7);
    FechaDesde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
    FechaHasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
  } else if (FSinTransacciones) {
    PanelFechas->hide();
    GroupTransacciones->hide();
    removed += GroupTransacciones->height();
    B_Aceptar001->move(B_Aceptar001->x(), position + 5);
  } else {
    B_Aceptar001->move(B_Aceptar001->x(), GroupTransacciones->y() + GroupTransacciones->height() + 7);
  }
  // The egress group is higher than the transactions: the window keeps room for it.
  const int bottom = B_Aceptar001->y() + B_Aceptar001->height() + 10;
  PanelBack->resize(PanelBack->width(), bottom);
  MainPage->resize(MainPage->width(), bottom);
  resize(width(), bottom + 4);
  (void)removed;
  B_Filtro025->move(B_Filtro025->x(), B_Aceptar001->y());
}

void TQuenzFiltroClientesForm::AjustarTransacciones(int Kind, int Entidad) {
  const bool adelantosVisible = !CheckAdelantos->isHidden();
  for (QCheckBox* b : {CheckFacturas, CheckChequesDevueltos, CheckGiros}) b->hide();
  const QPoint facturas = CheckFacturas->pos(), cheques = CheckChequesDevueltos->pos(),
               debito = CheckNotasDebito->pos(), giros = CheckGiros->pos();
  CheckPagos->move(facturas);
  CheckAdelantos->move(cheques);
  if (Entidad == 0) {
    CheckNotasCredito->hide();
    CheckAbonoApartados->hide();
    CheckFechaLibro->setVisible(Kind == kClientRetentions);
  } else {
    CheckNotasDebito->hide();
    CheckNotasCredito->move(debito);
    CheckAbonoApartados->move(giros);
  }
  CheckAdelantos->setVisible(adelantosVisible && Kind != kClientRetentions);
  CheckAbonoApartados->setVisible(!CheckAdelantos->isHidden() && Kind != kClientRetentions && FEsProveedor == 0);
}

void TQuenzFiltroClientesForm::AjustarClasificacion() {
  ComboOperacion->setVisible(ComboOperacion->isEnabled() && !FSinTransacciones);
  const bool shown = !ComboOperacion->isHidden();
  if (QFrame* shape = findChild<QFrame*>("ShapeClasificacion"))
    shape->setVisible(shown && shell::SessionSettings().MostrarSombras);
  L_Clasificacion->setVisible(shown);
  CheckClasificacion->setVisible(shown);
  FShown[kCfClasificacion] = shown;
  if (!shown && !FSinTransacciones && !FSoloEgresos)
    GroupTransacciones->move(GroupTransacciones->x(), ComboOperacion->y() + ComboOperacion->height() + 10);
}

void TQuenzFiltroClientesForm::BindClasificaciones() {
  ComboOperacion->clear();
  FClasificacionCodigos.clear();
  for (const TClassification& c : ReadClassifications()) {
    ComboOperacion->addItem(ToQ(c.Nombre));
    FClasificacionCodigos.push_back(c.Codigo);
  }
  if (FClasificacionCodigos.empty()) {
    ComboOperacion->addItem(QStringLiteral("Archivo sin información"));
    ComboOperacion->setEnabled(false);
  } else {
    ComboOperacion->setEnabled(true);
  }
  ComboOperacion->setCurrentIndex(0);
}

std::int32_t TQuenzFiltroClientesForm::ClasificacionCodigo() const {
  const int i = ComboOperacion->currentIndex();
  return i >= 0 && i < static_cast<int>(FClasificacionCodigos.size()) ? FClasificacionCodigos[static_cast<std::size_t>(i)]
                                                                        : 0;
}

TAgingBoxes TQuenzFiltroClientesForm::Vencimientos() const {
  TAgingBoxes boxes{};
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i] = static_cast<int>(EditVence[i]->InitText() / 10000);
  return boxes;
}

void TQuenzFiltroClientesForm::SetVencimientos(const TAgingBoxes& Boxes) {
  for (std::size_t i = 0; i < Boxes.size(); ++i) EditVence[i]->SetInitText(static_cast<entry::Currency>(Boxes[i]) * 10000);
}

std::vector<std::pair<std::string, bool>> TQuenzFiltroClientesForm::RetentionItems() const {
  std::vector<std::pair<std::string, bool>> items;
  for (int i = 0; i < ListaRetencion->count(); ++i) {
    const QListWidgetItem* item = ListaRetencion->item(i);
    const QString text = item->text();
    const qsizetype tab = text.indexOf('\t');
    items.emplace_back(tab < 0 ? std::string() : text.mid(tab + 1).toStdString(), item->checkState() == Qt::Checked);
  }
  return items;
}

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
      TAgingBoxes boxes = Vencimientos();
      ReadAgingFile(text.str(), boxes);
      SetVencimientos(boxes);
    }
  } catch (...) {
  }
}

void TQuenzFiltroClientesForm::EditVenceExit(int Tag) {
  TAgingBoxes boxes = Vencimientos();
  AgingBoxExit(boxes, Tag);
  SetVencimientos(boxes);
}

void TQuenzFiltroClientesForm::B_Restablece023Click() { SetVencimientos(kAgingDefaults); }

void TQuenzFiltroClientesForm::B_Acep001Click() {
  PanelVencimientos->hide();
  PanelBack->setEnabled(true);
  ArchivoVencimientos(0);
}

void TQuenzFiltroClientesForm::B_Filtro025Click() {
  if (FGrupoReporte == kClientAging) {
    PanelBack->setEnabled(false);
    PanelVencimientos->move((width() - PanelVencimientos->width()) / 2, PanelVencimientos->y());
    PanelVencimientos->raise();
    PanelVencimientos->show();
    EditVence[1]->setFocus();
  } else if (FGrupoReporte == kClientRetentions) {
    CargarRetenciones();
  }
}

void TQuenzFiltroClientesForm::CargarRetenciones() {
  if (FListaRetencionTag == 0) {
    try {
      TTarvelTable t(nullptr);
      shell::OpenDataTable(&t, "STipoRetencion");
      t.SetIndexName("FRET_KEYDESCRIPCION");
      int count = 0;
      for (t.First(); !t.Eof(); t.Next()) ++count;
      count = std::max(1, count);
      k7Meter->setValue(0);
      k7Meter->show();
      int read = 0;
      for (t.First(); !t.Eof(); t.Next()) {
        const std::string text = t.FieldByName("FRET_DESCRIPCION")->AsString() + std::string(200, ' ') + "\t" +
                                 t.FieldByName("FRET_CODIGO")->AsString();
        auto* item = new QListWidgetItem(ToQ(text), ListaRetencion);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        ++read;
        k7Meter->setValue(read * 100 / count);
      }
      t.SetIndexName("");
      t.Close();
    } catch (...) {
    }
    for (int i = 0; i < ListaRetencion->count(); ++i) ListaRetencion->item(i)->setCheckState(Qt::Checked);
    k7Meter->hide();
  }
  if (ListaRetencion->count() > 0) {
    FListaRetencionTag = 1;
    MainPage->setCurrentWidget(TabRetenciones);
  } else {
    ShowStandardMessage(9);
  }
}

void TQuenzFiltroClientesForm::ListaPopUpClick(int Tag) {
  for (int i = 0; i < ListaRetencion->count(); ++i) {
    QListWidgetItem* item = ListaRetencion->item(i);
    const bool checked = Tag == 2 ? item->checkState() != Qt::Checked : Tag == 1;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
}

void TQuenzFiltroClientesForm::MarcarTodas1Click(int Tag) {
  for (QCheckBox* box : GroupTransacciones->findChildren<QCheckBox*>())
    box->setChecked(!box->isHidden() && box->isEnabled() && Tag == 1 && ui::TagOf(box) == 1);
}

void TQuenzFiltroClientesForm::ComboOrdenChange(int Index) {
  CheckCuentas->setEnabled(Index < 3);
  CheckDetalleMov->setEnabled(Index != 0);
  if (Index >= 1 && Index <= 3) CheckCuentas->setEnabled(CheckDetalleMov->isEnabled() && CheckDetalleMov->isChecked());
  if (!CheckDetalleMov->isEnabled()) CheckDetalleMov->setChecked(false);
  if (!CheckCuentas->isEnabled()) CheckCuentas->setChecked(false);
}

void TQuenzFiltroClientesForm::CheckDetalleMovClick() {
  const int i = ComboOrden->currentIndex();
  if (i < 1 || i > 3) return;
  CheckCuentas->setEnabled(CheckDetalleMov->isChecked());
  if (!CheckCuentas->isEnabled()) CheckCuentas->setChecked(false);
}

void TQuenzFiltroClientesForm::DetallarCliente006Click(QObject* Sender) {
  auto pick = [this](const char* ClassName) -> std::string {
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, this);
    if (!made) return "";
    made.Window->SetHideDetails(true);
    made.Window->OpenInquiry(true, "");
    return made.Window->ChosenKey();
  };
  switch (ui::TagOf(Sender)) {
    case 0: {
      if (FCodigoCliente.empty()) {
        ui::MessageDlg("Debe especificarse los mismos valores en desde y hasta para el campo de " +
                           MenuTitleOf("Menu_Clientes", "C&lientes"),
                       ui::TMsgDlgType::mtWarning, ui::mbOK);
        return;
      }
      EditAutorizado->clear();
      auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kAuthorisedPersonsWindowClass, this);
      if (!made) return;
      if (auto* persons = dynamic_cast<shell::IAuthorisedPersonsWindow*>(made.Form.get()))
        persons->SetClientCode(FCodigoCliente);
      made.Window->SetHideDetails(true);
      made.Window->OpenInquiry(true, "");
      const std::string key = made.Window->ChosenKey();
      if (key.empty()) return;
      TTarvelTable t(nullptr);
      shell::OpenDataTable(&t, "Sautorizados");
      t.SetIndexName("");
      if (t.FindKey({data::TVariant::FromString(key)})) {
        EditAutorizado->setText(ToQ(t.FieldByName("FCA_DESCRIPCION")->AsString()));
        FCodigoAutorizado = key;
      }
      t.Close();
      break;
    }
    case 1: EditVendedor->clear(); EditVendedor->setText(ToQ(pick(shell::kSellersWindowClass))); break;
    case 4: EditCobrador->clear(); EditCobrador->setText(ToQ(pick(shell::kSellersWindowClass))); break;
    case 2: EditZonas->clear(); EditZonas->setText(ToQ(pick(shell::kZonesWindowClass))); break;
    case 3:
      EditUsuario->clear();
      if (const auto user = PickReportUser(this)) {
        EditUsuario->setText(ToQ(user->Nombre));
        FCodigoUsuario = user->Code;
      }
      break;
    default: break;
  }
}

void TQuenzFiltroClientesForm::BInfoCentro_006Click() {
  Edit_CentroDeCosto->clear();
  if (const auto centre = PickCostCentre(this)) {
    Edit_CentroDeCosto->setText(ToQ(centre->Code));
    FDescripcionCentro = centre->Descripcion;
  }
}

void TQuenzFiltroClientesForm::FormShow() {
  TEForm::FormShow();
  if (FSinGrupoTransacciones) {
    GroupTransacciones->hide();
    PanelFechas->move(GroupTransacciones->x(), PanelFechas->y());
  }
}

void TQuenzFiltroClientesForm::FormClose(ui::TCloseAction& Action) {
  PanelVencimientos->hide();
  PanelBack->setEnabled(true);
  MainPage->setCurrentWidget(TabBasico);
  TEForm::FormClose(Action);
}

bool TQuenzFiltroClientesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace)
    for (QLineEdit* e : {EditAutorizado, EditUsuario, Edit_CentroDeCosto})
      if (Watched == e) {
        e->clear();
        return true;
      }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzFiltroClientesForm.cpp"
