#include "app/reports/ui/QuenzSelectReportesVentasForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "app/reports/core/ReportBlock.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/PrintFormats.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/reports/ui/SetupReads.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/RadioColumns.h"
#include "ui_TQuenzSelectReportesVentasForm.h"

namespace tarvel::reports {

namespace {

constexpr const char* kSalesCancelQuestion = "Cancelar operación. Confirme su selección ?";

// A date box's text as a date (0 when it does not read as one).
TDateTime SalesWindowDate(const std::string& Text) {
  int a = 0, b = 0, y = 0;
  if (std::sscanf(Text.c_str(), "%d/%d/%d", &a, &b, &y) != 3) return 0;
  const bool monthFirst = shell::SessionSettings().FechaMesPrimero;
  TDateTime date = 0;
  if (!TryEncodeDate(y, monthFirst ? a : b, monthFirst ? b : a, date)) return 0;
  return date;
}

bool SalesFileExists(const std::string& PathText) {
  std::error_code error;
  return std::filesystem::exists(os::NativePathFromUtf8(PathText), error);
}

}  // namespace

TQuenzSelectReportesVentasForm::TQuenzSelectReportesVentasForm(QWidget* owner) : TQuenzSelectReportesForm(owner) {
  Ui::TQuenzSelectReportesVentasForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  LFechaDesde = r.LFechaDesde, LFechaHasta = r.LFechaHasta, LDocumento = r.LDocumento, LMonedas = r.LMonedas;
  FechaDesde = r.FechaDesde, FechaHasta = r.FechaHasta, EditDocumento = r.EditDocumento;
  ShapeFechaDesde = r.ShapeFechaDesde, ShapeFechaHasta = r.ShapeFechaHasta, ShapeDocumento = r.ShapeDocumento;
  DetalleOperaciones006 = r.DetalleOperaciones006, B_Filtros007 = r.B_Filtros007;
  GroupCondiciones = r.GroupCondiciones, GroupBoxImpuestos = r.GroupBoxImpuestos, GroupFiscales = r.GroupFiscales;
  GroupOrientacion = r.GroupOrientacion;
  GroupStatus = r.GroupStatus, GroupTipoTransaccion = r.GroupTipoTransaccion, GroupBoxTipo = r.GroupBoxTipo;
  GroupMonedas = r.GroupMonedas, GroupHoras = r.GroupHoras;
  CheckTransito = r.CheckTransito, CheckProcesadas = r.CheckProcesadas, CheckPendientes = r.CheckPendientes;
  CheckAnulados = r.CheckAnuladas;
  CheckPresupuestos = r.CheckPresupuestos, CheckFacturas = r.CheckFacturas, CheckFacturasLote = r.CheckFacturasLote;
  CheckApartados = r.CheckApartados, CheckNotasEntrega = r.CheckNotasEntrega, CheckPedidos = r.CheckPedidos;
  CheckDevoluciones = r.CheckDevoluciones;
  T1 = r.T1, T2 = r.T2, T3 = r.T3, T4 = r.T4;
  ComboMonedas = r.ComboMonedas, LComboEstacion = r.LComboEstacion, BoxAM = r.BoxAM, BoxPM = r.BoxPM;
  DbFormato = r.DbFormato, EditSerie = r.EditSerie, ComboImpuesto = r.ComboImpuesto;
  CheckMoneda = r.CheckMoneda, CheckExpresar = r.CheckExpresar, DetallarFactor = r.DetallarFactor;
  CheckReexpresar = r.CheckReexpresar;
  CheckDetallarItems = r.CheckDetallarItems, CheckCostos = r.CheckCostos, CheckFletes = r.CheckFletes;
  CheckSeriales = r.CheckSeriales, CheckOtrosPagos = r.CheckOtrosPagos, CheckCompuestos = r.CheckCompuestos;
  CheckExistencias = r.CheckExistencias, CheckDescuentos = r.CheckDescuentos;
  CheckDescuentoParcial = r.CheckDescuentoParcial, CheckNameCliente = r.CheckNameCliente;
  CheckDetalledePago = r.CheckDetalledePago, CheckVencimiento = r.CheckVencimiento;
  CheckDetFacturas = r.CheckDetFacturas, CheckProductos = r.CheckProductos, CheckDepositos = r.CheckDepositos;
  CheckHonduras = r.CheckHonduras, CheckReporteDian = r.CheckReporteDian, CheckItemsTransito = r.CheckItemsTransito;
  CheckSubCategoria = r.CheckSubCategoria;
  LActualUser = r.LActualUser, LEstacion = r.LEstacion, LSerie = r.LSerie;
  ActualUser = r.ActualUser, HoraInicio = r.HoraInicio, HoraFinal = r.HoraFinal;
  DetalleUsuariosDiario006 = r.DetalleUsuariosDiario006, B_Estacion = r.B_Estacion;
  CheckGrupo = r.CheckGrupo, PanelIva = r.PanelIva, ShapeEstacion = r.ShapeEstacion;
  CheckRetenciones = r.CheckRetenciones, CheckSeries = r.CheckSeries, CheckStrech = r.CheckStrech;
  for (QComboBox* box : {BoxAM, BoxPM}) {
    box->addItem(QStringLiteral("A.M."));
    box->addItem(QStringLiteral("P.M."));
    box->setCurrentIndex(0);
  }
  for (const char* item : {"<Por Defecto>", "Isla de Margarita", "Libro x Resumen diario"})
    DbFormato->addItem(QString::fromUtf8(item));
  DbFormato->setCurrentIndex(0);
  GroupCondiciones->SetItemIndex(2);
  GroupBoxImpuestos->SetItemIndex(0);
  GroupFiscales->SetItemIndex(1);
  GroupOrientacion->SetItemIndex(0);
    BindFrame(r.PanelBack, r.B_Pantalla003, r.B_Impresora004, r.B_Exportar019, r.B_Salida005);
  EditName->setMaxLength(25);

  auto handler = [this](QObject* sender, auto&& f) {
    connect(static_cast<QAbstractButton*>(sender), &QAbstractButton::clicked, this,
            [f] { shell::RunHandler([f] { f(); }); });
  };
  handler(B_Filtros007, [this] { B_Filtros007Click(); });
  handler(DetalleOperaciones006, [this] { DetalleOperaciones006Click(); });
  handler(CheckDetallarItems, [this] { CheckDetallarItemsClick(); });
  handler(CheckMoneda, [this] { CheckMonedaClick(); });
  handler(CheckReexpresar, [this] { CheckReexpresarClick(); });
  handler(CheckDetalledePago, [this] { CheckDetalledePagoClick(); });
  handler(CheckFletes, [this] { CheckFletesClick(); });
  handler(CheckReporteDian, [this] { CheckReporteDianClick(); });
  handler(DetalleUsuariosDiario006, [this] { DetalleUsuariosDiario006Click(); });
  handler(B_Estacion, [this] { B_EstacionClick(); });
  connect(DbFormato, &QComboBox::currentIndexChanged, this, [this] { DbFormatoChange(); });
  connect(ActualUser, &QLineEdit::textChanged, this, [this] { ActualUserChange(); });
  for (QLineEdit* box : {HoraInicio, HoraFinal}) {
    box->installEventFilter(this);
    connect(box, &QLineEdit::editingFinished, this, [this, box] { HoraExit(box); });
  }
  for (QLineEdit* box : {EditDocumento, ActualUser}) box->installEventFilter(this);
  // The type group's pop-up menu.
  GroupTipoTransaccion->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GroupTipoTransaccion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("Marcar Todas"));
    QAction* none = menu.addAction(QStringLiteral("Desmarcar Todas"));
    QAction* chosen = menu.exec(GroupTipoTransaccion->mapToGlobal(at));
    if (chosen) MarcarTodasClick(chosen == all);
    (void)none;
  });
  LComboEstacion->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LComboEstacion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* reload = menu.addAction(QStringLiteral("Inicializar Estaciones"));
    if (menu.exec(LComboEstacion->mapToGlobal(at)) == reload) shell::RunHandler([this] { InicializarEstacionesClick(); });
  });
}

TQuenzSelectReportesVentasForm::~TQuenzSelectReportesVentasForm() = default;

TQuenzFiltroVentasForm* TQuenzSelectReportesVentasForm::Filtro() const { return FFiltro.get(); }

std::array<QCheckBox*, kSalesTypeCount> TQuenzSelectReportesVentasForm::TypeBoxes() const {
  return {CheckPresupuestos, CheckFacturas, CheckFacturasLote, CheckApartados, CheckNotasEntrega, CheckPedidos,
          CheckDevoluciones};
}

void TQuenzSelectReportesVentasForm::CreateReporte(int ReportGroup) {
  if (FGrupoDado) return;
  FGrupoDado = true;
  FGrupoReporte = ReportGroup;
  CheckExistencias->setText(ToQ("Detallar " + shell::StripTrailingColon(shell::SessionSettings().NameExistencia) +
                                " disponible"));
  CheckFletes->setText(ToQ("Incluir " + shell::StripTrailingColon(shell::SessionSettings().NameFleteVenta)));
  SetupReportWindow();
}

TReportFrameSettings TQuenzSelectReportesVentasForm::Settings() const {
  TReportFrameSettings s;
  s.Library = kSalesLibrary;
  const std::optional<int> report = ReportNumber();
  s.Report = (CheckReporteDian && CheckReporteDian->isChecked() ? 90 : 0) + report.value_or(0);
  s.MarginsGroup = kSalesMarginsGroup;
  s.NameMaxLength = 25;
  s.NameDesignText = "ReporteVta";
  s.NameLettersOnly = false;
  s.WarnedFormats = {2, 3, 4, 6};
  return s;
}

std::optional<int> TQuenzSelectReportesVentasForm::ReportNumber() const {
  return SalesReportNumber(FGrupoReporte, DbFormato ? DbFormato->currentIndex() : 0);
}

void TQuenzSelectReportesVentasForm::SetupReportWindow() {
  // FormCreate runs before the opener gives the group: the set-up waits for
  // CreateReporte (or the first showing).
  if (!FGrupoDado) return;
  const TSetupReads reads;  // each table and layout read once
  // 1.
  FechaDesde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
  FechaHasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
  ShapeEstacion->hide();
  // 2.
  if (shell::TSistemaFiles* sistema = shell::SistemaFiles()) sistema->SistemaOpenFiles();
  // 4, 14.
  BindMonedas();
  GroupMonedas->setVisible(shell::SessionSettings().FlagMonedas && !shell::SessionSettings().MonedaDefecto.empty() &&
                           ComboMonedas->isEnabled());
  // 5.
  FFiltro.Make(false, FGrupoReporte, this);
  Filtro()->BindClasificaciones();
  // 6 to 9.
  SetupTypes();
  T3->setVisible(TableHasRecords("Scompuesto"));
  CheckNameCliente->setText(ToQ(CheckNameCliente->text().toStdString() + " " + MenuTitleOf("Menu_Clientes", "C&lientes")));
  CheckReexpresar->setEnabled(shell::SessionSettings().FactorMonedaReferencia > 0);
  // 10.
  SetupGroup();
  // The currency group, as wide as the rows above it, holds its shown
  // boxes; the transaction types (or the tax panel) follow below it.
  if (!GroupMonedas->isHidden()) {
    int bottom = 0;
    for (QWidget* w : GroupMonedas->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!w->isHidden()) bottom = std::max(bottom, w->y() + w->height());
    GroupMonedas->resize(GroupMonedas->width(), bottom + 6);
    const int top = GroupMonedas->y() + GroupMonedas->height() + 4;
    GroupTipoTransaccion->move(GroupTipoTransaccion->x(), top);
    if (!PanelIva->isHidden()) PanelIva->move(PanelIva->x(), top);
  }
  // 11.
  // Without the currency group the transaction types are in its place, the
  // document row beside them; with it the document box goes below its
  // caption, beside the transaction types.
  if (GroupMonedas->isHidden() && PanelIva->isHidden()) {
    const int top = GroupMonedas->y() + 4;
    EditDocumento->move(EditDocumento->x(), top);
    ShapeDocumento->move(ShapeDocumento->x(), top + 5);
    LDocumento->move(LDocumento->x(), top + 2);
    DetalleOperaciones006->move(DetalleOperaciones006->x(), top);
  } else if (!GroupMonedas->isHidden()) {
    LDocumento->move(LDocumento->x(), GroupTipoTransaccion->y() + 4);
    const int top = LDocumento->y() + LDocumento->height() + 4;
    const int left = LDocumento->x() + 2;
    ShapeDocumento->move(left - 2, top + 5);
    EditDocumento->move(left, top);
    DetalleOperaciones006->move(left + EditDocumento->width(), top);
  }
  // 12.
  EditName->setText(ToQ(shell::TrimChars(Caption().toStdString(), true, 0)));
  // 13.
  StackOptions();
  // 15.
  TQuenzSelectReportesForm::SetupReportWindow();
  FTopeBotones = B_Impresora004->y();
  for (QPushButton* b : {B_Impresora004, B_Filtros007, B_Exportar019, B_Salir005}) {
    if (b->isHidden()) continue;
    b->move(b->x(), FTopeBotones);
    FTopeBotones += b->height() + 5;
  }
  // 16.
  if (FGrupoReporte == 2 || FGrupoReporte == 4 || FGrupoReporte == 7) FillSeries();
  // 17.
  if (FGrupoReporte == 0) GroupHoras->move(B_Salir005->x() - GroupHoras->width() + B_Salir005->width(),
                                           B_Salir005->y() + B_Salir005->height() + 10);
  // The window ends 10 pixels below its lowest shown control.
  int bottom = 0;
  for (QWidget* w : PanelBack->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) bottom = std::max(bottom, w->y() + w->height());
  PanelBack->resize(PanelBack->width(), bottom + 10);
  resize(width(), bottom + 10);
}

void TQuenzSelectReportesVentasForm::BindMonedas() { FMonedaCodigos = BindCurrencyCombo(ComboMonedas); }

void TQuenzSelectReportesVentasForm::SetupTypes() {
  const std::pair<QCheckBox*, std::pair<const char*, const char*>> captions[] = {
      {CheckPresupuestos, {"Menu_Presupuestos", "&Presupuestos"}}, {CheckFacturas, {"Menu_Facturas", "&Facturas"}},
      {CheckFacturasLote, {"Menu_FacturaLote", "F&acturas en lote"}}, {CheckApartados, {"Menu_Apartados", "&Apartados"}},
      {CheckNotasEntrega, {"Menu_NotasdeEntrega", "&Notas de Entrega"}}, {CheckPedidos, {"Menu_Pedidos", "&Pedidos"}},
      {CheckDevoluciones, {"Menu_Devoluciones", "&Devoluciones"}}};
  for (const auto& [box, item] : captions) box->setText(ToQ(MenuTitleOf(item.first, item.second)));
  TDocumentCounters counters;
  counters.Presupuesto = SystemParameter("NO_PRESUPUESTO");
  counters.FacturaLote = SystemParameter("NO_FACTURALOTE");
  counters.NotaEntrega = SystemParameter("NO_NOTAENTREGA");
  counters.Pedido = SystemParameter("NO_PEDIDO");
  counters.Apartado = SystemParameter("NO_APARTADO");
  const auto offered = OfferedSalesTypes(FGrupoReporte, counters);
  const auto boxes = TypeBoxes();
  int top = CheckPresupuestos->y(), lost = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->setVisible(offered[i]);
    if (!offered[i]) {
      boxes[i]->setChecked(false);
      lost += boxes[i]->height() + 4;
      continue;
    }
    boxes[i]->move(CheckPresupuestos->x(), top);
    top += boxes[i]->height() + 4;
  }
  GroupTipoTransaccion->resize(GroupTipoTransaccion->width(), std::max(48, top + 4));
  (void)lost;
}

void TQuenzSelectReportesVentasForm::SetupGroup() {
  const bool factor = shell::SessionSettings().FactorMonedaReferencia > 0;
  switch (FGrupoReporte) {
    case 0:
      SetCaption(ToQ(MenuTitleOf("MenuR_VentasGeneral", "&General de Ventas")));
      SetHelpContext(34250);
      for (QCheckBox* b : {CheckDescuentoParcial, CheckNameCliente, CheckDescuentos, CheckDetalledePago, CheckVencimiento})
        b->show();
      CheckReexpresar->setVisible(factor);
      DetallarFactor->show();
      DetallarFactor->move(DetallarFactor->x(), factor ? CheckReexpresar->y() + CheckReexpresar->height() + 5
                                                       : CheckReexpresar->y());
      GroupHoras->show();
      break;
    case 1:
      SetCaption(ToQ(MenuTitleOf("MenuR_VentasProducto", "&Productos vendidos")));
      SetHelpContext(34750);
      GroupCondiciones->hide();
      CheckFletes->setText(ToQ("Agrupados por " + MenuTitleOf("Menu_Categorias", "De&partamentos")));
      CheckFletes->setChecked(false);
      CheckExistencias->show();
      CheckReexpresar->setVisible(factor);
      GroupBoxTipo->move(GroupCondiciones->pos());
      GroupBoxTipo->show();
      CheckItemsTransito->show();
      CheckSubCategoria->show();
      break;
    case 2: SetupDaily(); break;
    case 3: {
      SetCaption(ToQ(MenuTitleOf("MenuR_VentasTransacciones", "&Transacciones de Ventas")));
      SetHelpContext(35000);
      GroupCondiciones->hide();
      GroupStatus->move(GroupCondiciones->pos());
      GroupStatus->show();
      CheckTransito->setEnabled(!CheckPresupuestos->isHidden() || !CheckApartados->isHidden() ||
                                !CheckNotasEntrega->isHidden() || !CheckPedidos->isHidden());
      for (QCheckBox* b : {CheckPresupuestos, CheckFacturasLote, CheckNotasEntrega, CheckPedidos})
        b->setChecked(!b->isHidden());
      CheckCostos->setChecked(false);
      CheckFletes->setChecked(false);
      for (QCheckBox* b : {CheckDescuentos, CheckDescuentoParcial, CheckNameCliente, CheckVencimiento}) b->show();
      break;
    }
    case 4:
    case 7: SetupTaxPanel(); break;
    default: break;
  }
}

void TQuenzSelectReportesVentasForm::SetupDaily() {
  // 1, 2.
  FechaDesde->setText(ToQ(shell::SessionSettings().FechaTrabajo));
  SetCaption(ToQ(MenuTitleOf("MenuR_CierreDiario", "&Ventas diarias")));
  SetHelpContext(34500);
  for (QWidget* w : {static_cast<QWidget*>(GroupTipoTransaccion), static_cast<QWidget*>(GroupCondiciones),
                     static_cast<QWidget*>(LDocumento), static_cast<QWidget*>(EditDocumento),
                     static_cast<QWidget*>(ShapeDocumento), static_cast<QWidget*>(DetalleOperaciones006),
                     static_cast<QWidget*>(FechaHasta), static_cast<QWidget*>(LFechaHasta),
                     static_cast<QWidget*>(ShapeFechaHasta)})
    w->hide();
  CheckReexpresar->setVisible(shell::SessionSettings().FactorMonedaReferencia > 0);
  // 3.
  B_Filtros007->hide();
  CheckCostos->setChecked(false);
  for (QCheckBox* b : PanelBack->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) b->hide();
  CheckDetallarItems->setText(QStringLiteral("Incluir detalle de los Cheques y Tarjetas de Débito"));
  CheckFletes->setText(QStringLiteral("Incluir detalle de las tarjetas de crédito"));
  CheckFletes->setChecked(false);
  CheckVencimiento->setText(QStringLiteral("Detallar recibos de caja emitidos."));
  for (QCheckBox* b : {CheckDetallarItems, CheckFletes}) b->resize(400, b->height());
  for (QCheckBox* b : {CheckDetallarItems, CheckCostos, CheckFletes, CheckVencimiento, CheckDetFacturas, CheckProductos,
                       CheckDepositos, CheckReporteDian})
    b->show();
  CheckOtrosPagos->setVisible(TableHasRecords("SFormasPago"));
  for (QWidget* w : {static_cast<QWidget*>(LEstacion), static_cast<QWidget*>(LComboEstacion),
                     static_cast<QWidget*>(B_Estacion)})
    w->show();
  LComboEstacion->setEnabled(false);
  // 5.
  if (SalesUserFilterPermission() && !shell::SessionUser().UserCode.empty()) {
    LActualUser->setText(QStringLiteral("Usuario : "));
    LActualUser->move(LEstacion->x(), FechaDesde->y() + 34);
    ActualUser->move(LComboEstacion->x(), FechaDesde->y() + 32);
    DetalleUsuariosDiario006->move(ActualUser->x() + ActualUser->width() + 2, ActualUser->y());
    for (QWidget* w : {static_cast<QWidget*>(LActualUser), static_cast<QWidget*>(ActualUser),
                       static_cast<QWidget*>(DetalleUsuariosDiario006)})
      w->show();
    if (!shell::SessionSettings().GrupoUsuario.empty()) {
      CheckGrupo->move(ActualUser->x(), ActualUser->y() + ActualUser->height() + 7);
      CheckGrupo->show();
    }
  }
  ActualUser->clear();
  // 6.
  GroupHoras->show();
}

void TQuenzSelectReportesVentasForm::SetupTaxPanel() {
  const shell::TSessionSettings& s = shell::SessionSettings();
  // 1.
  if (FGrupoReporte == 4) {
    SetCaption(ToQ(MenuTitleOf("MenuR_LibroVentas", "&Libro de Ventas I.V.A.")));
    shell::TPrintFormatList formats;
    try {
      shell::LoadPrintFormats(false, 26, 0, formats, false);
    } catch (...) {
    }
    for (const auto& f : formats) {
      const std::string name(reinterpret_cast<const char*>(f->Header.data()) + 1,
                             std::min<std::size_t>(f->Header[0], 255));
      FFormatosLibro.push_back(f->Name);
      DbFormato->addItem(ToQ(name.empty() ? f->Name : name));
    }
    DbFormato->setEnabled(DbFormato->count() > 1);
  } else {
    SetCaption(ToQ(MenuTitleOf("MenuResumen_Impuesto", "&Resumen de Impuesto")));
  }
  // 2.
  SetHelpContext(35250);
  GroupTipoTransaccion->hide();
  CheckApartados->setChecked(false);
  for (QWidget* w : {static_cast<QWidget*>(LDocumento), static_cast<QWidget*>(EditDocumento),
                     static_cast<QWidget*>(ShapeDocumento), static_cast<QWidget*>(DetalleOperaciones006)})
    w->hide();
  B_Filtros007->setVisible(FGrupoReporte == 4);
  CheckCostos->setChecked(false);
  for (QCheckBox* b : PanelBack->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) b->hide();
  // 3.
  {
    if (const auto clients = ReadListLayout(shell::kClientsWindowClass, this)) {
      auto title = [&](const char* field) {
        return shell::TrimChars(shell::MenuCaptionToTitle(clients->FieldTitle(field), false, U'&'), false, 0);
      };
      FCamposCliente[0] = title("FC_NIT");
      FCamposCliente[1] = title("FC_RIF");
    }
  }
  GroupFiscales->SetItems({ToQ(FCamposCliente[0]), ToQ(FCamposCliente[1])});
  GroupFiscales->SetItemIndex(1);
  const bool both = !FCamposCliente[0].empty() && !FCamposCliente[1].empty();
  if (!both && !FCamposCliente[1].empty()) GroupFiscales->SetItemIndex(1);
  const bool tax1 = shell::CommonSettings().Tax1Active, tax2 = shell::DataSettings().ActivarImpuesto2;
  GroupBoxImpuestos->SetItems({ToQ(s.NombreImpuesto1), ToQ(s.NombreImpuesto2)});
  if ((!tax1 || !tax2) && !both && DbFormato->count() <= 1 && FGrupoReporte == 7) {
    GroupBoxImpuestos->SetItemIndex(tax2 ? 1 : 0);
  } else {
    PanelIva->move(LFechaHasta->x() + 15 + 200, PanelIva->y());
    PanelIva->show();
    const std::string modo = SystemParameterText("MODO_IVA");
    FModoIva = modo == "1" || modo == "2";
    GroupBoxImpuestos->setVisible(tax1 && tax2 && !FModoIva);
    GroupFiscales->setVisible(both);
    if (GroupBoxImpuestos->isHidden() || FModoIva) {
      GroupFiscales->move(GroupBoxImpuestos->x(), GroupFiscales->y());
      GroupBoxImpuestos->SetItemIndex(tax2 ? 1 : 0);
    }
    PanelIva->move(PanelIva->x(), GroupMonedas->isHidden() ? GroupMonedas->y() : GroupTipoTransaccion->y());
    CheckExpresar->hide();
    for (QWidget* w : {static_cast<QWidget*>(DbFormato), static_cast<QWidget*>(findChild<QLabel*>("LFormato")),
                       static_cast<QWidget*>(findChild<QFrame*>("ShapeFormato"))})
      if (w) w->setVisible(FGrupoReporte == 4 && (w != findChild<QFrame*>("ShapeFormato") || s.MostrarSombras));
  }
  // 4.
  GroupFiscales->setVisible(FGrupoReporte == 4 && both);
  // 5.
  CheckCostos->setChecked(false);
  CheckFletes->setChecked((s.SumarFleteImp1Ventas && tax1) || (s.SumarFleteImp2Ventas && tax2));
  // 6. "Cortes Z".
  const shell::TFolderSettings& f = shell::FolderSettings();
  if (SalesFileExists(f.DirectorioBase + f.DirectorioDatos + "SCierresCaja.DAT") && TableHasRecords("SCierresCaja")) {
    GroupCondiciones->SetItems({QStringLiteral("Contado"), QStringLiteral("Crédito"), QStringLiteral("Ambas"),
                                QStringLiteral("Cortes Z")});
    ui::SetRadioColumns(GroupCondiciones, 2);
    GroupCondiciones->SetItemIndex(2);
  }
  for (QRadioButton* b : GroupCondiciones->findChildren<QRadioButton*>())
    connect(b, &QRadioButton::clicked, this, [this] { shell::RunHandler([this] { GroupCondicionesClick(); }); });
  // 7, 8.
  CheckRetenciones->hide();
  CheckRetenciones->setChecked(false);
  CheckStrech->setVisible(FGrupoReporte == 4);
}

void TQuenzSelectReportesVentasForm::StackOptions() {
  int top = EditDocumento->y() + EditDocumento->height() + 10 - (FGrupoReporte == 2 ? 40 : 0);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {CheckDetallarItems, !CheckDetallarItems->isHidden()},
      {CheckCostos, !CheckCostos->isHidden()},
      {CheckFletes, !CheckFletes->isHidden()},
      {CheckSeriales, !CheckSeriales->isHidden() && TableHasRecords("Sseriales")},
      {CheckOtrosPagos, !CheckOtrosPagos->isHidden()},
      {CheckCompuestos, !CheckCompuestos->isHidden() && TableHasRecords("Scompuesto")},
      {CheckExistencias, !CheckExistencias->isHidden()},
      {CheckDescuentos, !CheckDescuentos->isHidden()},
      {CheckDescuentoParcial, !CheckDescuentoParcial->isHidden()},
      {CheckNameCliente, !CheckNameCliente->isHidden()},
      {CheckDetalledePago, !CheckDetalledePago->isHidden()},
      {CheckVencimiento, !CheckVencimiento->isHidden()},
      {CheckDetFacturas, !CheckDetFacturas->isHidden()},
      {CheckProductos, !CheckProductos->isHidden()},
      {CheckDepositos, !CheckDepositos->isHidden()},
      {CheckHonduras, !CheckHonduras->isHidden()},
      {CheckReporteDian, !CheckReporteDian->isHidden()},
      {CheckItemsTransito, !CheckItemsTransito->isHidden()},
      {CheckSubCategoria, !CheckSubCategoria->isHidden()}};
  if (GroupTipoTransaccion->isVisibleTo(this) || !GroupTipoTransaccion->isHidden())
    top = std::max(top, GroupTipoTransaccion->y() + GroupTipoTransaccion->height() + 6);
  if (!GroupMonedas->isHidden()) top = std::max(top, GroupMonedas->y() + GroupMonedas->height() + 6);
  for (const auto& [box, visible] : boxes) {
    box->setVisible(visible);
    if (!visible) continue;
    box->move(box->x(), top);
    top += box->height() + 1;
  }
  if (FGrupoReporte == 2) GroupHoras->move(GroupHoras->x(), CheckDetallarItems->y());
}

void TQuenzSelectReportesVentasForm::FillSeries() {
  const TSeriesList list = SeriesList(ReadSystemParameterKeys());
  EditSerie->clear();
  for (const std::string& item : list.Items) EditSerie->addItem(ToQ(item));
  if (list.Items.size() > 1) {
    LSerie->move(LSerie->x(), FTopeBotones);
    EditSerie->move(EditSerie->x(), FTopeBotones + LSerie->height() + 5);
    LSerie->show();
    EditSerie->show();
    if (FGrupoReporte == 4) {
      CheckSeries->show();
      connect(EditSerie, &QComboBox::currentIndexChanged, this, [this] {
        CheckSeries->setEnabled(DbFormato->currentIndex() != 0 && EditSerie->currentIndex() == EditSerie->count() - 1);
        if (!CheckSeries->isEnabled()) CheckSeries->setChecked(false);
      });
    }
  }
  EditSerie->setCurrentIndex(list.Selected);
}

void TQuenzSelectReportesVentasForm::FormShow() {
  if (!FGrupoDado) CreateReporte(FGrupoReporte);
  TQuenzSelectReportesForm::FormShow();
  if (FShownOnce) return;
  FShownOnce = true;
  TQuenzFiltroVentasForm* f = Filtro();
  if (!f) return;
  auto lock = [](QLineEdit* edit, QPushButton* button, const std::string& text) {
    if (text.empty()) return;
    edit->setText(ToQ(text));
    edit->setEnabled(false);
    button->setEnabled(false);
  };
  lock(f->EditZonas, f->DetalleZonas006, FInfoZona);
  lock(f->EditVendedor, f->DetalleVendedor006, FInfoVendedor);
  lock(f->EditCliente, f->DetallarCliente006, FInfoCliente);
  if (!FInfoTarjetaNombre.empty() || !FInfoTarjeta.empty()) {
    lock(f->EditTarjetas, f->DetalleTarjetas006, FInfoTarjetaNombre.empty() ? FInfoTarjeta : FInfoTarjetaNombre);
    f->FCodigoTarjeta = FInfoTarjeta;
  }
}

void TQuenzSelectReportesVentasForm::FormClose(ui::TCloseAction& Action) {
  FFiltro.Release();
  if (MachineQuery) {
    MachineQuery->Close();
    MachineQuery->UnPrepare();
    if (shell::TSistemaFiles* files = shell::SistemaFiles())
      if (files->LocalQuerySession && files->LocalQuerySession->Active()) files->LocalQuerySession->Close();
    MachineQuery.reset();
  }
  TQuenzSelectReportesForm::FormClose(Action);
}

void TQuenzSelectReportesVentasForm::B_Filtros007Click() {
  TQuenzFiltroVentasForm* f = Filtro();
  if (!f) return;
  f->PrepareForShow(!GroupMonedas->isHidden());
  f->ShowModal();
  const bool d = f->CheckDetallado->isChecked();
  CheckDetallarItems->setEnabled(d);
  for (QCheckBox* b : {CheckDetallarItems, CheckSeriales, CheckCompuestos})
    b->setChecked(b->isChecked() && CheckDetallarItems->isEnabled());
  for (QCheckBox* b : {CheckNameCliente, CheckDetalledePago, CheckVencimiento}) {
    b->setEnabled(d);
    b->setChecked(b->isChecked() && !b->isHidden() && d);
  }
}

void TQuenzSelectReportesVentasForm::DetalleOperaciones006Click() {
  auto made = shell::MakeWindowAs<shell::IDocumentPicker>(shell::kSalesInquiryClass, this);
  if (!made) return;
  shell::TDocumentPickerSettings s;
  s.Title = "Información de Ventas";
  s.AllowedKinds = {11};
  if (!CheckDevoluciones->isHidden()) s.AllowedKinds.push_back(12);
  if (!CheckApartados->isHidden()) s.AllowedKinds.push_back(14);
  s.CheckedKinds = s.AllowedKinds;
  if (CheckPresupuestos->isHidden()) s.HiddenKindItems.push_back("Title_Transferencia");
  if (CheckNotasEntrega->isHidden()) s.HiddenKindItems.push_back("Title_Ajuste");
  if (CheckPedidos->isHidden()) s.HiddenKindItems.push_back("Title_Pedidos");
  s.SharedDocuments = SalesUserFilterPermission();
  made.Window->SetPickerSettings(s);
  made.Window->RunPicker();
  EditDocumento->clear();
  FNumeroDocumento.clear();
  if (const auto picked = made.Window->PickedDocument()) {
    EditDocumento->setText(ToQ(picked->Document));
    FNumeroDocumento = std::to_string(picked->InternalNumber);
  }
}

void TQuenzSelectReportesVentasForm::MarcarTodasClick(bool Check) {
  for (QCheckBox* b : TypeBoxes()) b->setChecked(!b->isHidden() && Check);
}

void TQuenzSelectReportesVentasForm::CheckDetallarItemsClick() {
  for (QCheckBox* b : {CheckSeriales, CheckCompuestos}) b->setEnabled(CheckDetallarItems->isChecked());
}

void TQuenzSelectReportesVentasForm::CheckMonedaClick() {
  CheckExpresar->setEnabled(CheckMoneda->isChecked());
  CheckExpresar->setChecked(CheckExpresar->isChecked() || !CheckExpresar->isEnabled());
}

void TQuenzSelectReportesVentasForm::CheckReexpresarClick() {
  CheckMoneda->setEnabled(!CheckReexpresar->isChecked());
  CheckMoneda->setChecked(false);
}

void TQuenzSelectReportesVentasForm::CheckDetalledePagoClick() {
  const bool off = !CheckDetalledePago->isChecked();
  for (QCheckBox* b : {CheckFletes, CheckDescuentos, CheckDescuentoParcial}) {
    b->setEnabled(off);
    b->setChecked(b->isChecked() && off);
  }
}

void TQuenzSelectReportesVentasForm::CheckFletesClick() {
  if (FGrupoReporte != 1) return;
  const bool c = CheckFletes->isChecked();
  CheckDetallarItems->setEnabled(!c);
  if (c) CheckDetallarItems->setChecked(false);
  for (QCheckBox* b : {CheckSeriales, CheckCompuestos}) {
    b->setEnabled(CheckDetallarItems->isChecked() && !c);
    if (c) b->setChecked(false);
  }
  CheckExistencias->setEnabled(!c);
  if (c) CheckExistencias->setChecked(false);
  const bool sub = CheckFletes->isEnabled() && c;
  CheckSubCategoria->setEnabled(sub);
  if (!sub) CheckSubCategoria->setChecked(false);
}

void TQuenzSelectReportesVentasForm::GroupCondicionesClick() {
  const bool cortes = GroupCondiciones->Items().size() == 4;
  CheckRetenciones->setEnabled(!cortes);
  if (cortes && !GroupMonedas->isHidden()) {
    const bool z = GroupCondiciones->ItemIndex() == 3;
    CheckMoneda->setEnabled(!z);
    if (z) CheckMoneda->setChecked(false);
  }
}

void TQuenzSelectReportesVentasForm::DbFormatoChange() {
  const int i = DbFormato->currentIndex();
  GroupCondiciones->setEnabled(i == 0 || i == 1);
  if (!GroupCondiciones->isEnabled()) GroupCondiciones->SetItemIndex(2);
  CheckRetenciones->setEnabled(i != 1 && i != 2);
  CheckStrech->setEnabled(i == 2);
  CheckSeries->setEnabled(i != 0 && EditSerie->currentIndex() == EditSerie->count() - 1 && EditSerie->count() > 1);
}

void TQuenzSelectReportesVentasForm::CheckReporteDianClick() {
  const bool f = CheckReporteDian->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(CheckCostos), static_cast<QWidget*>(CheckFletes),
                     static_cast<QWidget*>(CheckVencimiento), static_cast<QWidget*>(CheckDetallarItems),
                     static_cast<QWidget*>(GroupMonedas), static_cast<QWidget*>(CheckDetFacturas),
                     static_cast<QWidget*>(CheckProductos), static_cast<QWidget*>(CheckDepositos),
                     static_cast<QWidget*>(CheckOtrosPagos)})
    w->setEnabled(!f);
  FechaHasta->setVisible(f);
  LFechaHasta->setVisible(f);
  ShapeFechaHasta->setVisible(f && shell::SessionSettings().MostrarSombras);
  if (f) CheckReexpresar->setChecked(false);
}

void TQuenzSelectReportesVentasForm::HoraExit(QLineEdit* Box) {
  Box->setText(ToQ(NormalizeHour(Box->text().toStdString())));
}

void TQuenzSelectReportesVentasForm::ActualUserChange() {
  CheckGrupo->setEnabled(!ActualUser->text().isEmpty());
  CheckGrupo->setChecked(CheckGrupo->isChecked() && CheckGrupo->isEnabled() && !CheckGrupo->isHidden());
}

void TQuenzSelectReportesVentasForm::DetalleUsuariosDiario006Click() {
  ActualUser->clear();
  if (const auto user = PickReportUser(this)) {
    ActualUser->setText(ToQ(user->Nombre));
    FCodigoUsuarioDiario = user->Code;
  }
}

void TQuenzSelectReportesVentasForm::B_EstacionClick() {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  const shell::TFolderSettings& folders = shell::FolderSettings();
  TTarvelSession* session = files ? files->LocalQuerySession : nullptr;
  if (!MachineQuery) MachineQuery = std::make_unique<TTarvelQuery>(nullptr);
  TTarvelQuery& q = *MachineQuery;
  q.Close();
  if (q.Prepared()) q.UnPrepare();
  std::vector<std::string> stations;
  FQuerying = true;
  FPendingInput = false;
  qApp->installEventFilter(this);
  try {
    if (session) {
      if (!session->Active()) session->SetPrivateDir(folders.DirectorioBase + folders.DirectorioLocal);
      session->Open();
      q.SetSessionName(session->SessionName());
    }
    q.SetDatabaseName(folders.DirectorioBase + folders.DirectorioTablasHistoria);
    if (QProgressBar* meter = findChild<QProgressBar*>()) meter->setValue(0);
    q.SQL().Clear();
    q.SQL().Add("SELECT FTI_MACHINENAME  FROM " + folders.PrefijoHistoria + "SOperacionInv" +
                " WHERE((FTI_TIPO=11) OR (FTI_TIPO=12) ) AND  (FTI_FECHAEMISION BETWEEN :FechaInic AND :FechaFin) "
                "Group By FTI_MACHINENAME");
    TDateTime day = SalesWindowDate(FechaDesde->text().toStdString());
    if (day == 0) day = SalesWindowDate(shell::SessionSettings().FechaTrabajo);
    q.ParamByName("FechaInic")->SetValue(data::TVariant::FromDate(day));
    q.ParamByName("FechaFin")->SetValue(data::TVariant::FromDate(day + 1));
    q.OnQueryProgress = [this](TTarvelQuery*, std::uint16_t percent, bool& abort) {
      MachineQueryProgress(percent, abort);
    };
    q.Prepare();
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) stations.push_back(q.Fields()[0]->AsString());
  } catch (...) {
    stations.clear();
  }
  qApp->removeEventFilter(this);
  FQuerying = false;
  if (stations.empty()) {
    ui::MessageDlg(std::string("Archivo sin información."), ui::TMsgDlgType::mtConfirmation, ui::mbOK);
    return;
  }
  LComboEstacion->clear();
  for (const std::string& s : stations) LComboEstacion->addItem(ToQ(s));
  LComboEstacion->resize(ShapeEstacion->width(), LComboEstacion->height());
  B_Estacion->hide();
  LComboEstacion->setEnabled(true);
}

void TQuenzSelectReportesVentasForm::InicializarEstacionesClick() {
  LComboEstacion->resize(ShapeEstacion->width() - B_Estacion->width(), LComboEstacion->height());
  B_Estacion->show();
  LComboEstacion->clear();
  LComboEstacion->setEnabled(false);
  B_EstacionClick();
}

void TQuenzSelectReportesVentasForm::MachineQueryProgress(int Percent, bool& Abort) {
  if (QProgressBar* meter = findChild<QProgressBar*>()) meter->setValue(Percent);
  QCoreApplication::processEvents();
  if (!FPendingInput) return;
  FPendingInput = false;
  if (ui::MessageDlg(std::string(kSalesCancelQuestion), ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) ==
      ui::mrYes)
    Abort = true;
}

bool TQuenzSelectReportesVentasForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (FQuerying && (Event->type() == QEvent::KeyPress || Event->type() == QEvent::MouseButtonPress)) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (widget && (widget == this || isAncestorOf(widget))) {
      NoteQueryInput();
      return true;
    }
  }
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if ((Watched == EditDocumento || Watched == ActualUser) && key->key() == Qt::Key_Backspace) {
      static_cast<QLineEdit*>(Watched)->clear();
      return true;
    }
    if (Watched == HoraInicio || Watched == HoraFinal) {
      const QString text = key->text();
      if (key->key() == Qt::Key_Backspace) return false;
      if (!text.isEmpty() && text[0].isPrint() && !HourKeyAccepted(text[0].unicode())) return true;
      return false;
    }
  }
  return TQuenzSelectReportesForm::eventFilter(Watched, Event);
}

bool TQuenzSelectReportesVentasForm::ExtraRunChecks() {
  if (!ReportNumber()) return false;  // a designed format: its print step is outside this system
  if (FGrupoReporte == 2 || FGrupoReporte == 4 || FGrupoReporte == 7) return true;
  if (!TableHasRecords("Sinventario") || !TableHasRecords("SOperacionInv", true)) {
    ShowStandardMessage(9);
    return false;
  }
  return true;
}

// "Enabled" below is the control's own state: the run disables PanelBack
// while it fills the block.
TSalesReportChoices TQuenzSelectReportesVentasForm::Choices() {
  const TSetupReads reads;  // the system parameters read through one table
  TQuenzFiltroVentasForm& f = *Filtro();
  const shell::TSessionSettings& s = shell::SessionSettings();
  TSalesReportChoices c;
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  auto shown = [&f](QWidget* box, QLabel* label) {
    return box->isHidden() ? std::string() : label->text().toStdString();
  };
  (void)f;
  c.ExportName = text(EditName);
  c.Caption = Caption().toStdString();
  c.TituloCodigo = shell::MenuCaptionToTitle("Código", false, U'&');
  c.TituloNombre = shell::MenuCaptionToTitle("Descripción", false, U'&');
  const auto boxes = TypeBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    c.TypeCaptions[i] = boxes[i]->text().toStdString();
    c.TypeChecked[i] = boxes[i]->isChecked();
  }
  c.CaptionCategorias = shown(f.EditCategoria, f.L_Categoria);
  c.CaptionItems = shown(f.EditInventario, f.L_Inventario);
  c.CaptionClientes = shown(f.EditCliente, f.L_Cliente);
  c.CaptionMoneda = GroupMonedas->isHidden() ? std::string() : LMonedas->text().toStdString();
  c.CaptionVendedores = shown(f.EditVendedor, f.L_Vendedor);
  c.CaptionDepositos = shown(f.EditDeposito, f.L_Deposito);
  c.CaptionTarjetas = shown(f.EditTarjetas, f.L_Tarjetas);
  c.CaptionProveedores = shown(f.EditProveedor, f.L_Proveedor);
  c.CaptionZonas = shown(f.EditZonas, f.L_Zonas);
  c.CaptionAutorizados = shown(f.EditAutorizado, f.L_Autorizado);
  c.HorasShown = !GroupHoras->isHidden();
  c.HoraInicio = text(HoraInicio);
  c.HoraInicioHalf = BoxAM->currentText().toStdString();
  c.HoraFinal = text(HoraFinal);
  c.HoraFinalHalf = BoxPM->currentText().toStdString();
  // The user restriction and the daily dates.
  TUserRestrictionInput u;
  u.Daily = FGrupoReporte == 2;
  u.LoggedCode = shell::SessionUser().UserCode;
  u.LoggedName = s.NombreUsuario;
  u.WindowUserCaption = "Usuario :";
  u.FilterUserShown = !f.EditUsuario->isHidden();
  u.FilterUserCaption = shown(f.EditUsuario, f.L_Usuario);
  u.FilterUserText = text(f.EditUsuario);
  u.FilterUserCode = f.FCodigoUsuario;
  u.DailyUserShown = !ActualUser->isHidden();
  u.DailyUserCaption = LActualUser->text().toStdString();
  u.DailyUserText = text(ActualUser);
  u.DailyUserCode = text(ActualUser).empty() ? std::string() : FCodigoUsuarioDiario;
  if (u.Daily && !u.LoggedCode.empty() && !u.DailyUserShown) u.WindowUserCaption = LActualUser->text().toStdString();
  c.Usuario = ResolveUserRestriction(u);
  if (u.Daily) {
    std::string desde = text(FechaDesde), hasta = text(FechaHasta);
    CompleteDailyDates(desde, hasta, CheckReporteDian->isChecked(), s.FechaInicioPeriodo, s.FechaFinPeriodo);
    FechaDesde->setText(ToQ(desde));
    FechaHasta->setText(ToQ(hasta));
  }
  c.Categoria = text(f.EditCategoria);
  c.Proveedor = text(f.EditProveedor);
  c.Zona = text(f.EditZonas);
  c.Autorizado = text(f.EditAutorizado);
  c.AutorizadoCodigo = f.FCodigoAutorizado;
  c.Vendedor = text(f.EditVendedor);
  c.Tarjeta = text(f.EditTarjetas);
  c.TarjetaCodigo = f.FCodigoTarjeta;
  c.DepositoCodigo = f.FCodigoDeposito;
  c.Deposito = text(f.EditDeposito);
  c.Item = text(f.EditInventario);
  c.Cliente = text(f.EditCliente);
  c.Centro = text(f.Edit_CentroDeCosto);
  c.CentroCodigo = f.FCodigoCentro;
  c.Estacion = LComboEstacion->currentText().toUpper().toStdString();
  auto parameter = [](const char* name, const char* fallback) {
    const std::string value = SystemParameterText(name);
    return value.empty() ? std::string(fallback) : value;
  };
  c.AbreND = parameter("AbreNDCliente", "N/D");
  c.AbreNC = parameter("AbreNCCliente", "N/C");
  c.NameND = parameter("NameNDCliente", "Notas de Débito");
  c.NameNC = parameter("NameNCCliente", "Notas de Crédito");
  c.TipoCalculoUtilidad = SystemParameter("TIPO_CALCULOUTILIDAD");
  c.Costos = CheckCostos->isChecked();
  c.Seriales = CheckDetallarItems->isChecked() && CheckSeriales->isChecked();
  c.Compuestos = CheckDetallarItems->isChecked() && CheckCompuestos->isChecked();
  c.FechaDesde = text(FechaDesde);
  c.FechaHasta = text(FechaHasta);
  c.Existencia = CheckExistencias->isChecked();
  c.Grupo = CheckGrupo->isChecked();
  c.Agrupado = f.GroupingCode();
  c.CaptionAgrupado = f.GroupingCaption();
  c.DetallarFactor = DetallarFactor->isChecked();
  const int currency = ComboMonedas->currentIndex();
  if (!GroupMonedas->isHidden() && CheckMoneda->isChecked() && currency >= 0 &&
      currency < static_cast<int>(FMonedaCodigos.size())) {
    c.MonedaActiva = true;
    c.MonedaCodigo = std::atoi(FMonedaCodigos[currency].c_str());
    c.Moneda = ComboMonedas->currentText().toStdString();
    c.Expresar = CheckExpresar->isChecked();
  }
  if (!EditSerie->isHidden() && EditSerie->currentIndex() > 0)
    c.Serie = EditSerie->currentText().toStdString();
  else if (!f.EditSerie->isHidden() && f.EditSerie->isEnabled() && f.EditSerie->currentIndex() > 0)
    c.Serie = f.EditSerie->currentText().toStdString();
  namespace P = SalesOption;
  auto& o = c.Opciones;
  o[P::Condicion] = GroupCondiciones->ItemIndex();
  o[P::Subtotales] = f.CheckSubtotales->isChecked() && f.CheckSubtotales->isEnabled();
  o[P::Fletes] = CheckFletes->isChecked();
  o[P::DetallarItems] = CheckDetallarItems->isChecked();
  o[P::Criterio] = f.ComboCriterio->currentIndex();
  o[P::Existencia] = CheckExistencias->isChecked() && CheckExistencias->isEnabledTo(PanelBack);
  o[P::Impuesto] = GroupBoxImpuestos->ItemIndex() < 0 ? 0 : GroupBoxImpuestos->ItemIndex();
  o[P::Productos] = T1->isChecked();
  o[P::Servicios] = T2->isChecked();
  o[P::Compuestos] = T3->isChecked();
  o[P::DescuentoParcial] = CheckDescuentoParcial->isChecked();
  o[P::Descuentos] = CheckDescuentos->isChecked();
  o[P::NombreCliente] = CheckNameCliente->isChecked() && f.CheckDetallado->isChecked();
  o[P::Orientacion] = 0;
  o[P::FormaPago] = CheckDetalledePago->isChecked();
  o[P::Vencimiento] = CheckVencimiento->isChecked();
  o[P::ModoIva] = FModoIva;
  o[P::DetFacturas] = CheckDetFacturas->isChecked();
  o[P::DetProductos] = CheckProductos->isChecked();
  o[P::Depositos] = CheckDepositos->isChecked();
  o[P::Cero21] = 0;
  o[P::Retenciones] = CheckRetenciones->isChecked() && CheckRetenciones->isEnabledTo(PanelBack) && !CheckRetenciones->isHidden();
  o[P::Ensamblados] = T4->isChecked();
  o[P::OtrosPagos] = CheckOtrosPagos->isChecked();
  o[P::Strech] = CheckStrech->isChecked();
  o[P::ItemsTransito] = CheckItemsTransito->isChecked();
  o[P::Honduras] = CheckHonduras->isChecked();
  o[P::ListaImpuesto] = ComboImpuesto->isHidden() ? 0 : std::max(0, ComboImpuesto->currentIndex());
  o[P::SubCategoria] = CheckSubCategoria->isChecked();
  o[P::Reexpresar] = CheckReexpresar->isChecked();
  const int fiscal = GroupFiscales->ItemIndex();
  c.Fiscal = fiscal >= 0 && fiscal < GroupFiscales->Items().size() && !GroupFiscales->Items()[fiscal].isEmpty()
                 ? fiscal
                 : 20;
  auto on = [this](QCheckBox* b) { return b->isChecked() && b->isEnabledTo(PanelBack); };
  c.Status = {on(CheckTransito), on(CheckPendientes), on(CheckProcesadas), on(CheckAnulados)};
  c.Documento = text(EditDocumento);
  c.DocumentoNumero = FNumeroDocumento;
  if (!f.ComboOperacion->isHidden() && f.ComboOperacion->isEnabled() && f.CheckClasificacion->isChecked() &&
      f.ComboOperacion->currentIndex() >= 0) {
    c.ConClasificacion = true;
    c.ClasificacionTexto = f.ComboOperacion->currentText().toStdString();
    c.ClasificacionCodigo = f.ClasificacionCodigo();
  }
  return c;
}

void TQuenzSelectReportesVentasForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  TSalesReportChoices choices = Choices();
  FillSalesBlock(block, CurrentSessionValues(), choices);
}

}  // namespace tarvel::reports

namespace tarvel::reports {
void RegisterSalesReportWindows() {
  shell::RegisterWindowOf<TQuenzSelectReportesVentasForm, shell::ISalesReportSelection>(shell::kSalesReportsClass);
}
}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesVentasForm.cpp"
