#include "app/reports/ui/QuenzSelectReportesComprasForm.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/reports/ui/ReportWait.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/PrintFormats.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzSelectReportesComprasForm.h"

namespace tarvel::reports {

bool PurchaseUserFilterPermission() {
  const auto& modules = shell::UserModuleGlobals().Modulos;
  const auto purchases = modules.find(6);
  return purchases != modules.end() && purchases->second.Basicas[kUserFilterPolicy];
}

TQuenzSelectReportesComprasForm::TQuenzSelectReportesComprasForm(QWidget* owner) : TQuenzSelectReportesForm(owner) {
  Ui::TQuenzSelectReportesComprasForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  LFechaDesde = r.LFechaDesde, LFechaHasta = r.LFechaHasta, LDocumento = r.LDocumento, LMonedas = r.LMonedas;
  LActualUser = r.LActualUser;
  FechaDesde = r.FechaDesde, FechaHasta = r.FechaHasta, EditDocumento = r.EditDocumento, ActualUser = r.ActualUser;
  ShapeFechaDesde = r.ShapeFechaDesde, ShapeFechaHasta = r.ShapeFechaHasta, ShapeDocumento = r.ShapeDocumento;
  ShapeActualUser = r.ShapeActualUser, PanelIva = r.PanelIva;
  DetalleOperaciones006 = r.DetalleOperaciones006, DetalleUsuariosDiario006 = r.DetalleUsuariosDiario006;
  B_Filtros007 = r.B_Filtros007;
  GroupCondiciones = r.GroupCondiciones, GroupBoxImpuestos = r.GroupBoxImpuestos, GroupFiscales = r.GroupFiscales;
  GroupOrientacion = r.GroupOrientacion;
  GroupStatus = r.GroupStatus, GroupTipoTransaccion = r.GroupTipoTransaccion, GroupMonedas = r.GroupMonedas;
  CheckTransito = r.CheckTransito, CheckProcesadas = r.CheckProcesadas, CheckPendientes = r.CheckPendientes;
  CheckAnulados = r.CheckAnulados;
  CheckOrdenCompra = r.CheckOrdenCompra, CheckCompras = r.CheckCompras, CheckNotasEntrega = r.CheckNotasEntrega;
  CheckDevoluciones = r.CheckDevoluciones, CheckOrdenServicio = r.CheckOrdenServicio;
  ComboMonedas = r.ComboMonedas, DbFormato = r.DbFormato;
  CheckMoneda = r.CheckMoneda, CheckExpresar = r.CheckExpresar, DetallarFactor = r.DetallarFactor;
  CheckReexpresar = r.CheckReexpresar;
  CheckCostos = r.CheckCostos, CheckDetallarItems = r.CheckDetallarItems, CheckSeriales = r.CheckSeriales;
  CheckCompuestos = r.CheckCompuestos, CheckFletes = r.CheckFletes, CheckExistencias = r.CheckExistencias;
  CheckNameProveedor = r.CheckNameProveedor, CheckDescuentoParcial = r.CheckDescuentoParcial;
  CheckOtrosPagos = r.CheckOtrosPagos, CheckRetenciones = r.CheckRetenciones;
  k7Meter = r.k7Meter;
  QueryCompras = std::make_unique<TTarvelQuery>(nullptr);
  QueryCxP = std::make_unique<TTarvelQuery>(nullptr);
  for (TTarvelQuery* q : {QueryCompras.get(), QueryCxP.get()})
    q->OnQueryProgress = [this](TTarvelQuery*, std::uint16_t Percent, bool& Abort) { QueryProgress(Percent, Abort); };
  // The currency list open: the base form's look-up flag keeps Enter and
  // Escape for the list.
  connect(r.ComboMonedas, &ui::TwwDBComboBox::OnDropDown, this, [this] { FLookupDropped = true; });
  connect(r.ComboMonedas, &ui::TwwDBComboBox::OnCloseUp, this, [this] { FLookupDropped = false; });
  DbFormato->addItem(QStringLiteral("<Por Defecto>"));
  DbFormato->setCurrentIndex(0);
  DbFormato->setEnabled(false);
  GroupCondiciones->SetItemIndex(2);
  GroupBoxImpuestos->SetItemIndex(0);
  GroupFiscales->SetItemIndex(1);
  GroupOrientacion->SetItemIndex(0);
  BindFrame(r.PanelBack, r.B_Pantalla003, r.B_Impresora004, r.B_Exportar019, r.B_Salida005);
  EditName->setMaxLength(15);

  auto handler = [this](QAbstractButton* sender, auto&& f) {
    connect(sender, &QAbstractButton::clicked, this, [f] { shell::RunHandler([f] { f(); }); });
  };
  handler(B_Filtros007, [this] { B_Filtros007Click(); });
  handler(DetalleOperaciones006, [this] { DetalleOperaciones006Click(); });
  handler(DetalleUsuariosDiario006, [this] { DetalleUsuariosDiario006Click(); });
  handler(CheckDetallarItems, [this] { CheckDetallarItemsClick(); });
  handler(CheckMoneda, [this] { CheckMonedaClick(); });
  handler(CheckReexpresar, [this] { CheckReexpresarClick(); });
  handler(CheckFletes, [this] { CheckFletesClick(); });
  connect(DbFormato, &QComboBox::currentIndexChanged, this, [this] { DbFormatoChange(); });
  for (QLineEdit* box : {EditDocumento, ActualUser}) box->installEventFilter(this);
  GroupTipoTransaccion->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GroupTipoTransaccion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("Marcar Todas"));
    menu.addAction(QStringLiteral("Desmarcar Todas"));
    if (QAction* chosen = menu.exec(GroupTipoTransaccion->mapToGlobal(at))) MarcarTodasClick(chosen == all);
  });
}

TQuenzSelectReportesComprasForm::~TQuenzSelectReportesComprasForm() = default;

TQuenzFiltroVentasForm* TQuenzSelectReportesComprasForm::Filtro() const { return FFiltro.get(); }

std::array<QCheckBox*, kPurchaseTypeCount> TQuenzSelectReportesComprasForm::TypeBoxes() const {
  return {CheckOrdenCompra, CheckCompras, CheckNotasEntrega, CheckDevoluciones, CheckOrdenServicio};
}

void TQuenzSelectReportesComprasForm::CreateReporte(int ReportKind) {
  if (FKindGiven) return;
  FKindGiven = true;
  FGrupoReporte = ReportKind;
  CheckFletes->setText(ToQ("Incluir " + shell::StripTrailingColon(shell::SessionSettings().NameFleteCompra)));
  CheckExistencias->setText(ToQ("Detallar " + shell::StripTrailingColon(shell::SessionSettings().NameExistencia) +
                                " disponible"));
  SetupReportWindow();
}

TReportFrameSettings TQuenzSelectReportesComprasForm::Settings() const {
  TReportFrameSettings s;
  s.Library = kPurchasesLibrary;
  s.Report = FGrupoReporte;
  s.MarginsGroup = kPurchasesMarginsGroup;
  s.NameMaxLength = 15;
  s.NameDesignText = "ReporteVta";
  s.NameLettersOnly = false;
  s.WarnedFormats = {2, 3, 4, 6};
  return s;
}

void TQuenzSelectReportesComprasForm::SetupReportWindow() {
  // The form is made before its opener gives the kind: the set-up waits
  // for CreateReporte (or the first showing).
  if (!FKindGiven) return;
  const TSetupReads reads;  // each table and layout read once
  const shell::TSessionSettings& s = shell::SessionSettings();
  // 1.
  FechaDesde->setText(ToQ(s.FechaInicioPeriodo));
  FechaHasta->setText(ToQ(s.FechaFinPeriodo));
  // 2.
  OpenModuleTables();
  FItemList = TKeptInfoList::Make(shell::kItemsWindowClass, this);
  if (const auto suppliers = ReadListLayout(shell::kSuppliersWindowClass, this)) {
    const char* fields[6] = {"FP_CODIGO", "FP_DESCRIPCION", "FP_TELEFONO", "FP_EMAIL", "FI_CODIGO", "FI_DESCRIPCION"};
    for (std::size_t i = 0; i < 6; ++i) FTitulosProveedor[i] = suppliers->FieldTitle(fields[i]);
    auto fiscal = [&](const char* field) {
      return shell::TrimChars(shell::MenuCaptionToTitle(suppliers->FieldTitle(field), false, U'&'), false, 0);
    };
    GroupFiscales->SetItems({ToQ(fiscal("FP_NIT")), ToQ(fiscal("FP_RIF"))});
  }
  // 3.
  BindMonedas();
  GroupMonedas->setVisible(s.FlagMonedas && !s.MonedaDefecto.empty() && ComboMonedas->isEnabled());
  CheckCompuestos->hide();
  // 4.
  FFiltro.Make(true, FGrupoReporte, this);
  Filtro()->BindClasificaciones();
  // 5, 6.
  SetupTypes();
  CheckNameProveedor->setText(
      ToQ(CheckNameProveedor->text().toStdString() + " " + MenuTitleOf("Menu_Proveedores", "&Proveedores")));
  CheckReexpresar->setEnabled(s.FactorMonedaReferencia > 0);
  // 7.
  SetupKind();
  // 8.
  // The currency group, as wide as the rows above it, holds its shown
  // boxes; the transaction types (or the tax panel) follow below it, with
  // the document row beside them.
  if (!GroupMonedas->isHidden()) {
    int bottom = 0;
    for (QWidget* w : GroupMonedas->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!w->isHidden()) bottom = std::max(bottom, w->y() + w->height());
    GroupMonedas->resize(GroupMonedas->width(), bottom + 6);
    const int below = GroupMonedas->y() + GroupMonedas->height() + 4;
    GroupTipoTransaccion->move(GroupTipoTransaccion->x(), below);
    if (!PanelIva->isHidden()) PanelIva->move(PanelIva->x(), below);
    const int top = below + 4;
    EditDocumento->move(EditDocumento->x(), top);
    ShapeDocumento->move(ShapeDocumento->x(), top + 5);
    LDocumento->move(LDocumento->x(), top + 2);
    DetalleOperaciones006->move(DetalleOperaciones006->x(), top);
  }
  if (GroupMonedas->isHidden() && PanelIva->isHidden()) {
    GroupTipoTransaccion->move(GroupTipoTransaccion->x(), GroupMonedas->y());
    const int top = GroupTipoTransaccion->isHidden() ? GroupMonedas->y() + 4
                                                     : GroupTipoTransaccion->y() + GroupTipoTransaccion->height() + 6;
    EditDocumento->move(EditDocumento->x(), top);
    ShapeDocumento->move(ShapeDocumento->x(), top + 5);
    LDocumento->move(LDocumento->x(), top + 2);
    DetalleOperaciones006->move(DetalleOperaciones006->x(), top);
  }
  EditName->setText(ToQ(shell::TrimChars(Caption().toStdString(), true, 0)).left(15));
  // 9.
  StackOptions();
  // 11.
  TQuenzSelectReportesForm::SetupReportWindow();
  int top = B_Impresora004->y();
  for (QPushButton* b : {B_Impresora004, B_Filtros007, B_Exportar019, B_Salir005}) {
    if (b->isHidden()) continue;
    b->move(b->x(), top);
    top += b->height() + 5;
  }
  GroupOrientacion->move(B_Salir005->x() + B_Salir005->width() - GroupOrientacion->width(),
                         B_Salir005->y() + B_Salir005->height() + 10);
  // The window ends 10 pixels below its lowest shown control.
  int bottom = 0;
  for (QWidget* w : PanelBack->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden() && w != Panelmportacion) bottom = std::max(bottom, w->y() + w->height());
  PanelBack->resize(PanelBack->width(), bottom + 10);
  resize(width(), bottom + 10);
}

void TQuenzSelectReportesComprasForm::OpenModuleTables() {
  // Each group is looked at by one of its tables: open means another
  // window works with it.
  shell::TSistemaFiles* sistema = shell::SistemaFiles();
  shell::TInventarioFiles* inventario = shell::InventarioFiles();
  shell::TClientesFiles* clientes = shell::ClientesFiles();
  shell::TBancosFiles* bancos = shell::BancosFiles();
  shell::TProveedoresFiles* proveedores = shell::ProveedoresFiles();
  shell::TDataModuleTrans* trans = shell::DataModuleTrans();
  FOpenedHere = {sistema && !sistema->F_CONFIGINIT->Active(),
                 inventario && !inventario->FI_INVENTARIOS->Active(),
                 clientes && !clientes->FC_CLIENTE->Active(),
                 bancos && !bancos->FB_BANCO->Active(),
                 proveedores && !proveedores->FP_PROVEEDOR->Active(),
                 trans && !trans->FTI_OPERACIONINV->Active()};
  if (sistema) sistema->SistemaOpenFiles();
  if (inventario) inventario->InventarioOpenFiles();
  if (clientes) clientes->ClientesOpenFiles(false);
  if (bancos) bancos->BancosOpenFiles();
  if (proveedores) proveedores->ProveedoresOpenFiles(false);
  if (trans) trans->TransOpenFiles(nullptr, false);
}

void TQuenzSelectReportesComprasForm::CloseModuleTables() {
  const std::array<bool, 6> opened = FOpenedHere;
  FOpenedHere = {};
  if (opened[5] && shell::DataModuleTrans()) shell::DataModuleTrans()->TransCloseFiles();
  if (opened[4] && shell::ProveedoresFiles()) shell::ProveedoresFiles()->ProveedoresCloseFiles();
  if (opened[3] && shell::BancosFiles()) shell::BancosFiles()->BancosCloseFiles();
  if (opened[2] && shell::ClientesFiles()) shell::ClientesFiles()->ClientesCloseFiles();
  if (opened[1] && shell::InventarioFiles()) shell::InventarioFiles()->InventarioCloseFiles();
  if (opened[0] && shell::SistemaFiles()) shell::SistemaFiles()->SistemaCloseFiles();
}

void TQuenzSelectReportesComprasForm::CloseQueries() {
  for (TTarvelQuery* q : {QueryCompras.get(), QueryCxP.get()}) {
    if (!q || !q->Active()) continue;
    q->Close();
    q->UnPrepare();
    if (shell::TSistemaFiles* files = shell::SistemaFiles())
      if (files->LocalQuerySession && files->LocalQuerySession->Active()) files->LocalQuerySession->Close();
  }
}

void TQuenzSelectReportesComprasForm::QueryProgress(int Percent, bool& Abort) {
  if (k7Meter->isHidden()) {
    k7Meter->move(k7Meter->x(), PanelBack->height() - k7Meter->height() - 2);
    k7Meter->show();
    k7Meter->raise();
  }
  k7Meter->setValue(Percent);
  if (!TakeWaitingInput(this)) return;
  if (ui::MessageDlg(std::string("Cancelar operación. Confirme su selección ?"), ui::TMsgDlgType::mtConfirmation,
                     ui::mbYes | ui::mbNo) == ui::mrYes)
    Abort = true;
}

void TQuenzSelectReportesComprasForm::BindMonedas() { FMonedaCodigos = BindCurrencyCombo(ComboMonedas); }

void TQuenzSelectReportesComprasForm::SetupTypes() {
  const std::pair<QCheckBox*, std::pair<const char*, const char*>> captions[] = {
      {CheckOrdenCompra, {"Menu_OrdenesCompra", "&Ordenes de Compra"}},
      {CheckOrdenServicio, {"Menu_OrdenServicio", "Ordenes de &Servicio"}},
      {CheckCompras, {"Menu_Compras", "&Compras"}},
      {CheckNotasEntrega, {"Menu_NotasProveedor", "&Notas de Entrega"}},
      {CheckDevoluciones, {"Menu_Devolucion_Compras", "&Devoluciones"}}};
  for (const auto& [box, item] : captions) box->setText(ToQ(MenuTitleOf(item.first, item.second)));
  const auto offered = OfferedPurchaseTypes(FGrupoReporte, SystemParameter("NO_ORDENCOMPRA"),
                                            SystemParameter("NO_ORDENSERVICIO"));
  const auto boxes = TypeBoxes();
  int top = CheckOrdenCompra->y();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->setVisible(offered[i]);
    if (!offered[i]) {
      boxes[i]->setChecked(false);
      continue;
    }
    boxes[i]->move(boxes[i]->x(), top);
    top += boxes[i]->height() + 4;
  }
  GroupTipoTransaccion->resize(GroupTipoTransaccion->width(), top + 2);
}

void TQuenzSelectReportesComprasForm::SetupKind() {
  const bool factor = shell::SessionSettings().FactorMonedaReferencia > 0;
  struct TKindCaption {
    const char *Item, *Fallback;
    int Help;
  };
  static constexpr TKindCaption kinds[6] = {{"MenuR_ComprasGeneral", "&General de Compras", 45250},
                                            {"MenuR_ComprasProducto", "&Productos Comprados", 45750},
                                            {"MenuR_CierreDiarioCompras", "&Compras diarias", 45500},
                                            {"MenuR_ComprasTransacciones", "&Transacciones de Compras", 46000},
                                            {"MenuR_LibroCompras", "&Libro de Compras I.V.A.", 46250},
                                            {"MenuR_ComprasXProveedor", "Compras x Proveedor", 45250}};
  if (FGrupoReporte >= 0 && FGrupoReporte < 6) {
    SetCaption(ToQ(MenuTitleOf(kinds[FGrupoReporte].Item, kinds[FGrupoReporte].Fallback)));
    SetHelpContext(kinds[FGrupoReporte].Help);
  }
  switch (FGrupoReporte) {
    case 0:
      for (QCheckBox* b : {DetallarFactor, CheckNameProveedor, CheckDescuentoParcial}) b->show();
      CheckReexpresar->setVisible(factor);
      DetallarFactor->move(DetallarFactor->x(), factor ? CheckReexpresar->y() + CheckReexpresar->height() + 5
                                                       : CheckReexpresar->y());
      break;
    case 1:
      GroupCondiciones->hide();
      CheckFletes->setText(ToQ("Agrupados por " + MenuTitleOf("Menu_Categorias", "De&partamentos")));
      CheckFletes->setChecked(false);
      CheckExistencias->show();
      CheckReexpresar->setVisible(factor);
      break;
    case 2: SetupDaily(); break;
    case 3: {
      GroupCondiciones->hide();
      GroupStatus->move(GroupCondiciones->pos());
      GroupStatus->show();
      const bool orders = !CheckOrdenCompra->isHidden() || !CheckNotasEntrega->isHidden() ||
                          !CheckOrdenServicio->isHidden();
      CheckTransito->setEnabled(orders);
      for (QCheckBox* b : {CheckOrdenCompra, CheckNotasEntrega, CheckOrdenServicio}) b->setChecked(!b->isHidden());
      CheckNameProveedor->show();
      CheckCostos->setChecked(false);
      CheckFletes->setChecked(false);
      break;
    }
    case 4: SetupBookPanel(); break;
    case 5: DetallarFactor->show(); break;
    default: break;
  }
}

void TQuenzSelectReportesComprasForm::SetupDaily() {
  const shell::TSessionSettings& s = shell::SessionSettings();
  FechaDesde->setText(ToQ(s.FechaTrabajo));
  for (QWidget* w : {static_cast<QWidget*>(GroupTipoTransaccion), static_cast<QWidget*>(GroupCondiciones),
                     static_cast<QWidget*>(LDocumento), static_cast<QWidget*>(EditDocumento),
                     static_cast<QWidget*>(ShapeDocumento), static_cast<QWidget*>(DetalleOperaciones006),
                     static_cast<QWidget*>(FechaHasta), static_cast<QWidget*>(LFechaHasta),
                     static_cast<QWidget*>(ShapeFechaHasta)})
    w->hide();
  CheckReexpresar->setVisible(s.FactorMonedaReferencia > 0);
  B_Filtros007->hide();
  CheckCostos->setChecked(true);
  for (QCheckBox* b : PanelBack->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) b->hide();
  CheckDetallarItems->setText(QStringLiteral("Incluir detalle de los Cheques y Tarjetas de Débito"));
  CheckFletes->setText(QStringLiteral("Incluir detalle de las tarjetas de crédito"));
  CheckFletes->setChecked(false);
  for (QCheckBox* b : {CheckDetallarItems, CheckFletes}) {
    b->resize(400, b->height());
    b->show();
  }
  setTabOrder(CheckFletes, CheckCostos);
  CheckOtrosPagos->setVisible(TableHasRecords("SFormasPago"));
  if (PurchaseUserFilterPermission() && !shell::SessionUser().UserCode.empty()) {
    LActualUser->setText(QStringLiteral("Usuario : "));
    const int y = FechaDesde->y() + 32;
    LActualUser->move(LFechaDesde->x(), y + 2);
    ActualUser->move(FechaDesde->x(), y);
    ShapeActualUser->move(FechaDesde->x() - 2, y + 5);
    DetalleUsuariosDiario006->move(ActualUser->x() + ActualUser->width() + 2, y);
    for (QWidget* w : {static_cast<QWidget*>(LActualUser), static_cast<QWidget*>(ActualUser),
                       static_cast<QWidget*>(DetalleUsuariosDiario006)})
      w->show();
    ShapeActualUser->setVisible(s.MostrarSombras);
    ActualUser->clear();
  }
}

void TQuenzSelectReportesComprasForm::SetupBookPanel() {
  const shell::TSessionSettings& s = shell::SessionSettings();
  shell::TPrintFormatList formats;
  try {
    shell::LoadPrintFormats(false, kPurchaseBookFormatKind, 0, formats, false);
  } catch (...) {
  }
  for (const auto& f : formats) {
    const std::string name(reinterpret_cast<const char*>(f->Header.data()) + 1,
                           std::min<std::size_t>(f->Header[0], 255));
    FFormatosLibro.push_back(f->Name);
    DbFormato->addItem(ToQ(name.empty() ? f->Name : name));
  }
  DbFormato->setEnabled(!FFormatosLibro.empty());
  GroupTipoTransaccion->hide();
  for (QWidget* w : {static_cast<QWidget*>(LDocumento), static_cast<QWidget*>(EditDocumento),
                     static_cast<QWidget*>(ShapeDocumento), static_cast<QWidget*>(DetalleOperaciones006)})
    w->hide();
  CheckCostos->setChecked(false);
  for (QCheckBox* b : PanelBack->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) b->hide();
  // The book panel: 1.
  const QStringList ids = GroupFiscales->Items();
  const bool both = ids.size() == 2 && !ids[0].isEmpty() && !ids[1].isEmpty();
  GroupFiscales->setVisible(both);
  if (!both && ids.size() == 2 && !ids[1].isEmpty()) GroupFiscales->SetItemIndex(1);
  const bool tax1 = shell::CommonSettings().Tax1Active, tax2 = shell::DataSettings().ActivarImpuesto2;
  // 2, 3.
  if ((!tax1 || !tax2) && !both && FFormatosLibro.empty()) {
    GroupBoxImpuestos->SetItemIndex(tax2 ? 1 : 0);
  } else {
    PanelIva->move(LFechaHasta->x() + 15 + 200, PanelIva->y());
    PanelIva->show();
    const std::string modo = SystemParameterText("MODO_IVA");
    FModoIva = modo == "1" || modo == "2";
    GroupBoxImpuestos->setVisible(tax1 && tax2 && !FModoIva);
    if (GroupBoxImpuestos->isHidden() || FModoIva) {
      GroupFiscales->move(GroupBoxImpuestos->x(), GroupFiscales->y());
      GroupBoxImpuestos->SetItemIndex(tax2 ? 1 : 0);
    }
    PanelIva->move(PanelIva->x(), GroupMonedas->isHidden() ? GroupMonedas->y() : GroupTipoTransaccion->y());
    GroupBoxImpuestos->SetItems({ToQ(s.NombreImpuesto1), ToQ(s.NombreImpuesto2)});
    CheckExpresar->hide();
  }
  CheckFletes->setChecked((s.SumarFleteImp1Compras && tax1) || (s.SumarFleteImp2Compras && tax2));
  CheckRetenciones->hide();
  CheckRetenciones->setChecked(false);
}

void TQuenzSelectReportesComprasForm::StackOptions() {
  int top = EditDocumento->isHidden() ? FechaDesde->y() + 40 : EditDocumento->y() + EditDocumento->height() + 10;
  if (!GroupTipoTransaccion->isHidden())
    top = std::max(top, GroupTipoTransaccion->y() + GroupTipoTransaccion->height() + 6);
  if (!ActualUser->isHidden()) top = std::max(top, ActualUser->y() + ActualUser->height() + 10);
  if (!GroupMonedas->isHidden()) top = std::max(top, GroupMonedas->y() + GroupMonedas->height() + 6);
  if (!PanelIva->isHidden()) top = std::max(top, PanelIva->y() + PanelIva->height() + 6);
  const bool tool9 = FItemList && FItemList->Layout().HasToolItem(9);
  const bool tool10 = FItemList && FItemList->Layout().HasToolItem(10);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {CheckDetallarItems, true},
      {CheckCostos, tool9},
      {CheckFletes, true},
      {CheckOtrosPagos, true},
      {CheckSeriales, TableHasRecords("Sseriales")},
      {CheckCompuestos, TableHasRecords("Scompuesto")},
      {CheckExistencias, tool10},
      {CheckNameProveedor, true},
      {CheckDescuentoParcial, true}};
  for (const auto& [box, allowed] : boxes) {
    const bool visible = !box->isHidden() && allowed;
    box->setVisible(visible);
    if (!visible) continue;
    box->move(box->x(), top);
    top += box->height() + 3;
  }
}

void TQuenzSelectReportesComprasForm::FormShow() {
  if (!FKindGiven) CreateReporte(FGrupoReporte);
  TQuenzSelectReportesForm::FormShow();
  if (FShownOnce) return;
  FShownOnce = true;
  TQuenzFiltroVentasForm* f = Filtro();
  if (!f) return;
  f->EditProveedor->setText(ToQ(FInfoProveedor));
  if (!FInfoProveedor.empty()) {
    f->EditProveedor->setEnabled(false);
    f->DetallarProveedor006->setEnabled(false);
  }
}

void TQuenzSelectReportesComprasForm::FormClose(ui::TCloseAction& Action) {
  FFiltro.Release();
  FItemList.reset();
  FFormatosLibro.clear();
  if (!FDesdeInfo) CloseModuleTables();
  CloseQueries();
  TQuenzSelectReportesForm::FormClose(Action);
}

void TQuenzSelectReportesComprasForm::B_Filtros007Click() {
  TQuenzFiltroVentasForm* f = Filtro();
  if (!f) return;
  f->PrepareForShow(!GroupMonedas->isHidden());
  f->ShowModal();
  const bool d = f->CheckDetallado->isChecked();
  CheckDetallarItems->setEnabled(d);
  for (QCheckBox* b : {CheckDetallarItems, CheckSeriales, CheckCompuestos})
    b->setChecked(b->isChecked() && CheckDetallarItems->isEnabled());
  CheckNameProveedor->setChecked(CheckNameProveedor->isChecked() && !CheckNameProveedor->isHidden() && d);
}

void TQuenzSelectReportesComprasForm::DetalleOperaciones006Click() {
  auto made = shell::MakeWindowAs<shell::IDocumentPicker>(shell::kPurchasesInquiryClass, this);
  if (!made) return;
  shell::TDocumentPickerSettings s;
  s.Title = "Información de Compras";
  s.InitialKind = 6;
  s.AllowedKinds = {6};
  if (!CheckDevoluciones->isHidden()) s.AllowedKinds.push_back(7);
  const bool others = !CheckOrdenCompra->isHidden() || !CheckNotasEntrega->isHidden() ||
                      !CheckOrdenServicio->isHidden();
  if (others)
    for (int k : {5, 8, 23}) s.AllowedKinds.push_back(k);
  s.CheckedKinds = s.AllowedKinds;
  if (!others)
    for (const char* item : {"Title_Transferencia", "Title_OrdenServicio", "Title_Ajuste"})
      s.HiddenKindItems.push_back(item);
  s.SharedDocuments = PurchaseUserFilterPermission();
  made.Window->SetPickerSettings(s);
  made.Window->RunPicker();
  EditDocumento->clear();
  FNumeroDocumento.clear();
  if (const auto picked = made.Window->PickedDocument()) {
    EditDocumento->setText(ToQ(picked->Document));
    FNumeroDocumento = std::to_string(picked->InternalNumber);
  }
}

void TQuenzSelectReportesComprasForm::DetalleUsuariosDiario006Click() {
  if (const auto user = PickReportUser(this)) {
    ActualUser->setText(ToQ(user->Nombre));
    FCodigoUsuarioDiario = user->Code;
  }
}

void TQuenzSelectReportesComprasForm::MarcarTodasClick(bool Check) {
  for (QCheckBox* b : TypeBoxes()) b->setChecked(!b->isHidden() && Check);
}

void TQuenzSelectReportesComprasForm::CheckDetallarItemsClick() {
  for (QCheckBox* b : {CheckSeriales, CheckCompuestos}) b->setEnabled(CheckDetallarItems->isChecked());
}

void TQuenzSelectReportesComprasForm::CheckMonedaClick() {
  CheckExpresar->setEnabled(CheckMoneda->isChecked());
  CheckExpresar->setChecked(CheckExpresar->isChecked() || !CheckExpresar->isEnabled());
}

void TQuenzSelectReportesComprasForm::CheckReexpresarClick() {
  CheckMoneda->setEnabled(!CheckReexpresar->isChecked());
  if (CheckReexpresar->isEnabled()) CheckMoneda->setChecked(false);
}

void TQuenzSelectReportesComprasForm::CheckFletesClick() {
  if (FGrupoReporte != 1) return;
  const bool c = CheckFletes->isChecked();
  for (QCheckBox* b : {CheckDetallarItems, CheckSeriales, CheckCompuestos, CheckExistencias}) {
    if (c) b->setChecked(false);
    b->setEnabled(!c);
  }
  if (!c)
    for (QCheckBox* b : {CheckSeriales, CheckCompuestos}) b->setEnabled(CheckDetallarItems->isChecked());
}

void TQuenzSelectReportesComprasForm::DbFormatoChange() {
  GroupCondiciones->setEnabled(DbFormato->currentIndex() == 0);
  if (!GroupCondiciones->isEnabled()) GroupCondiciones->SetItemIndex(2);
}

bool TQuenzSelectReportesComprasForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && (Watched == EditDocumento || Watched == ActualUser) &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace) {
    static_cast<QLineEdit*>(Watched)->clear();
    if (Watched == EditDocumento) FNumeroDocumento.clear();
    return true;
  }
  return TQuenzSelectReportesForm::eventFilter(Watched, Event);
}

void TQuenzSelectReportesComprasForm::PrintBookFormat(int Mode, const std::string& Format) {
  (void)Mode;
  (void)Format;
  ++FBookFormatRuns;
}

bool TQuenzSelectReportesComprasForm::ExtraRunChecks() {
  if (FGrupoReporte != 2 && FGrupoReporte != 4 &&
      (!TableHasRecords("Sinventario") || !TableHasRecords("SOperacionInv", true))) {
    ShowStandardMessage(9);
    return false;
  }
  const int format = DbFormato->currentIndex();
  if (FGrupoReporte == 4 && format > 0 && format <= static_cast<int>(FFormatosLibro.size())) {
    PrintBookFormat(RunTag(), FFormatosLibro[static_cast<std::size_t>(format - 1)]);
    return false;
  }
  return true;
}

// "Enabled" below is the control's own state: the run disables PanelBack
// while it fills the block.
TPurchaseReportChoices TQuenzSelectReportesComprasForm::Choices() {
  const TSetupReads reads;  // the system parameters read through one table
  TQuenzFiltroVentasForm& f = *Filtro();
  const shell::TSessionSettings& s = shell::SessionSettings();
  TPurchaseReportChoices c;
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  auto shown = [](QWidget* box, QLabel* label) { return box->isHidden() ? std::string() : label->text().toStdString(); };
  auto on = [this](QCheckBox* b) { return b->isChecked() && b->isEnabledTo(PanelBack); };
  c.ExportName = text(EditName);
  c.Caption = Caption().toStdString();
  auto itemTitle = [this](const char* field) {
    return FItemList ? shell::MenuCaptionToTitle(FItemList->FieldTitle(field), false, U'&') : std::string();
  };
  c.TituloCodigo = itemTitle("FI_CODIGO");
  c.TituloNombre = itemTitle("FI_DESCRIPCION");
  const auto boxes = TypeBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    c.TypeCaptions[i] = boxes[i]->text().toStdString();
    c.TypeChecked[i] = boxes[i]->isChecked();
  }
  c.CaptionCategorias = shown(f.EditCategoria, f.L_Categoria);
  c.CaptionItems = shown(f.EditInventario, f.L_Inventario);
  c.CaptionClientes = shown(f.EditCliente, f.L_Cliente);
  c.CaptionMoneda = ComboMonedas->isVisibleTo(this) ? LMonedas->text().toStdString() : std::string();
  c.CaptionVendedores = shown(f.EditVendedor, f.L_Vendedor);
  c.CaptionDepositos = shown(f.EditDeposito, f.L_Deposito);
  c.CaptionProveedores = shown(f.EditProveedor, f.L_Proveedor);
  c.CaptionZonas = shown(f.EditZonas, f.L_Zonas);
  c.CaptionAutorizados = shown(f.EditAutorizado, f.L_Autorizado);
  // The user restriction and, for the daily report, one day.
  TUserRestrictionInput u;
  u.Daily = FGrupoReporte == 2;
  u.LoggedCode = shell::SessionUser().UserCode;
  u.LoggedName = s.NombreUsuario;
  u.WindowUserCaption = LActualUser->text().toStdString();
  u.FilterUserShown = !f.EditUsuario->isHidden();
  u.FilterUserCaption = shown(f.EditUsuario, f.L_Usuario);
  u.FilterUserText = text(f.EditUsuario);
  u.FilterUserCode = f.FCodigoUsuario;
  u.DailyUserShown = !ActualUser->isHidden();
  u.DailyUserCaption = LActualUser->text().toStdString();
  u.DailyUserText = text(ActualUser);
  u.DailyUserCode = FCodigoUsuarioDiario;
  c.Usuario = ResolveUserRestriction(u);
  if (u.Daily) {
    std::string desde = text(FechaDesde), hasta = text(FechaHasta);
    CompleteDailyDates(desde, hasta, false, s.FechaInicioPeriodo, s.FechaFinPeriodo);
    FechaDesde->setText(ToQ(desde));
    FechaHasta->setText(ToQ(hasta));
  }
  c.Categoria = text(f.EditCategoria);
  c.Cliente = text(f.EditCliente);
  c.Proveedor = text(f.EditProveedor);
  c.Zona = text(f.EditZonas);
  c.Vendedor = text(f.EditVendedor);
  c.Autorizado = text(f.EditAutorizado);
  c.AutorizadoCodigo = f.FCodigoAutorizado;
  c.DepositoCodigo = f.FCodigoDeposito;
  c.Deposito = text(f.EditDeposito);
  c.Item = text(f.EditInventario);
  c.Costos = FItemList && FItemList->Layout().HasToolItem(9) && CheckCostos->isChecked();
  c.Seriales = CheckDetallarItems->isChecked() && CheckSeriales->isChecked();
  c.Compuestos = CheckDetallarItems->isChecked() && CheckCompuestos->isChecked();
  c.FechaDesde = text(FechaDesde);
  c.FechaHasta = text(FechaHasta);
  c.Existencia = CheckExistencias->isChecked();
  c.Agrupado = f.GroupingCode();
  c.CaptionAgrupado = f.GroupingCaption();
  c.DetallarFactor = DetallarFactor->isChecked();
  const int currency = ComboMonedas->currentIndex();
  if (!GroupMonedas->isHidden() && CheckMoneda->isChecked() && currency >= 0 &&
      currency < static_cast<int>(FMonedaCodigos.size())) {
    c.MonedaActiva = true;
    c.MonedaCodigo = std::atoi(FMonedaCodigos[static_cast<std::size_t>(currency)].c_str());
    c.Moneda = ComboMonedas->currentText().toStdString();
    c.Expresar = CheckExpresar->isChecked();
  }
  namespace O = PurchaseOption;
  auto& o = c.Opciones;
  o[O::Condicion] = std::max(0, GroupCondiciones->ItemIndex());
  o[O::Subtotales] = f.CheckSubtotales->isChecked() && f.CheckSubtotales->isEnabled();
  o[O::Fletes] = CheckFletes->isChecked();
  o[O::DetallarItems] = CheckDetallarItems->isChecked();
  o[O::Criterio] = std::max(0, f.ComboCriterio->currentIndex());
  o[O::Existencia] = on(CheckExistencias);
  o[O::Impuesto] = std::max(0, GroupBoxImpuestos->ItemIndex());
  o[O::NombreProveedor] = CheckNameProveedor->isChecked() && f.CheckDetallado->isChecked();
  o[O::Orientacion] = std::max(0, GroupOrientacion->ItemIndex());
  o[O::Monedas] = !GroupMonedas->isHidden();
  o[O::ModoIva] = FModoIva;
  o[O::DescuentoParcial] = CheckDescuentoParcial->isChecked();
  o[O::Retenciones] = CheckRetenciones->isChecked();
  o[O::Reexpresar] = CheckReexpresar->isChecked();
  o[O::OtrosPagos] = CheckOtrosPagos->isChecked();
  const int fiscal = GroupFiscales->ItemIndex();
  c.Fiscal = fiscal >= 0 && fiscal < GroupFiscales->Items().size() && !GroupFiscales->Items()[fiscal].isEmpty()
                 ? fiscal
                 : 20;
  c.Status = {on(CheckTransito), on(CheckPendientes), on(CheckProcesadas), on(CheckAnulados)};
  c.Documento = text(EditDocumento);
  c.DocumentoNumero = FNumeroDocumento;
  if (!f.ComboOperacion->isHidden() && f.CheckClasificacion->isChecked() && f.ComboOperacion->isEnabled() &&
      f.ComboOperacion->currentIndex() >= 0) {
    c.ConClasificacion = true;
    c.ClasificacionTexto = f.ComboOperacion->currentText().toStdString();
    c.ClasificacionCodigo = f.ClasificacionCodigo();
  }
  c.Centro = text(f.Edit_CentroDeCosto);
  c.CentroCodigo = f.FCodigoCentro;
  c.Monto = FMonto;
  c.TituloProveedorCodigo = FTitulosProveedor[0];
  c.TituloProveedorNombre = FTitulosProveedor[1];
  c.TituloProveedorTelefono = FTitulosProveedor[2];
  c.TituloProveedorEmail = FTitulosProveedor[3];
  c.TituloProveedorItem = FTitulosProveedor[4];
  c.TituloProveedorItemNombre = FTitulosProveedor[5];
  auto parameter = [](const char* name, const char* fallback) {
    const std::string value = SystemParameterText(name);
    return value.empty() ? std::string(fallback) : value;
  };
  c.NameND = parameter("NameNDProveedor", "Notas de Débito");
  c.AbreND = parameter("AbreNDProveedor", "N/D");
  c.NameNC = parameter("NameNCProveedor", "Notas de Crédito");
  c.AbreNC = parameter("AbreNCProveedor", "N/C");
  return c;
}

void TQuenzSelectReportesComprasForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  FillPurchasesBlock(block, CurrentSessionValues(), Choices());
}

void RegisterPurchaseReportWindows() {
  shell::RegisterWindowOf<TQuenzSelectReportesComprasForm, shell::IPurchaseReportSelection>(
      shell::kPurchaseReportsClass);
}

}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesComprasForm.cpp"
