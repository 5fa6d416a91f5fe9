#include "app/reports/ui/QuenzFiltroOperacionesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/Controls.h"
#include "ui_TQuenzFiltroOperacionesForm.h"

namespace tarvel::reports {

TQuenzFiltroOperacionesForm::TQuenzFiltroOperacionesForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzFiltroOperacionesForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  GroupInventario = r.GroupInventario;
  GroupCompras = r.GroupCompras;
  GroupVentas = r.GroupVentas;
  GroupStatus = r.GroupStatus;
  CheckTransferencias = r.CheckTransferencias;
  CheckCargos = r.CheckCargos;
  CheckDescargos = r.CheckDescargos;
  CheckAjustes = r.CheckAjustes;
  CheckOrdenesCompra = r.CheckOrdenesCompra;
  CheckOrdenesServicio = r.CheckOrdenesServicio;
  CheckCompras = r.CheckCompras;
  CheckNotaEntrega = r.CheckNotaEntrega;
  CheckDevCompras = r.CheckDevCompras;
  CheckPresupuestos = r.CheckPresupuestos;
  CheckPedidos = r.CheckPedidos;
  CheckFacturas = r.CheckFacturas;
  CheckDevolucionVenta = r.CheckDevolucionVenta;
  CheckClienteEntrega = r.CheckClienteEntrega;
  CheckApartados = r.CheckApartados;
  CheckPendientes = r.CheckPendientes;
  CheckTransito = r.CheckTransito;
  CheckProcesadas = r.CheckProcesadas;
  CheckAnuladas = r.CheckAnuladas;
  L_Clientes = r.L_Clientes;
  L_Documento = r.L_Documento;
  L_Clasificacion = r.L_Clasificacion;
  L_Origen = r.L_Origen;
  LEditUsuario = r.LEditUsuario;
  LEdit_CentroDeCosto = r.LEdit_CentroDeCosto;
  Edit_Clientes = r.Edit_Clientes;
  Edit_Documento = r.Edit_Documento;
  Edit_Origen = r.Edit_Origen;
  EditUsuario = r.EditUsuario;
  Edit_CentroDeCosto = r.Edit_CentroDeCosto;
  ShapeClientes = r.ShapeClientes;
  ShapeDocumento = r.ShapeDocumento;
  ShapeClasificacion = r.ShapeClasificacion;
  ShapeOrigen = r.ShapeOrigen;
  ShapeUsuario = r.ShapeUsuario;
  ShapeCentroDeCosto = r.ShapeCentroDeCosto;
  ComboOperacion = r.ComboOperacion;
  DetalleClientes006 = r.DetalleClientes006;
  DetalleUsuarios006 = r.DetalleUsuarios006;
  BInfoCentro_006 = r.BInfoCentro_006;
  B_Aceptar001 = r.B_Aceptar001;
  CheckClasificacion = r.CheckClasificacion;
  CheckImpuestos = r.CheckImpuestos;
  CheckDestino = r.CheckDestino;
  CheckMonedas = r.CheckMonedas;
  for (QFrame* shape : {ShapeClientes, ShapeDocumento, ShapeClasificacion, ShapeOrigen, ShapeUsuario, ShapeCentroDeCosto})
    shape->lower();

  MenuAll = new QMenu(this);
  MenuAll->setObjectName("MenuAll");
  QAction* all = MenuAll->addAction("Marcar Todas");
  ui::SetTag(all, 1);
  QAction* none = MenuAll->addAction("Desmarcar Todas");
  ui::SetTag(none, 0);
  for (QGroupBox* group : {GroupInventario, GroupCompras, GroupVentas}) {
    group->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(group, &QWidget::customContextMenuRequested, this, [this, group](const QPoint& at) {
      if (QAction* chosen = MenuAll->exec(group->mapToGlobal(at))) MarkGroup(ui::TagOf(group), ui::TagOf(chosen));
    });
  }
  connect(CheckTransferencias, &QCheckBox::clicked, this, [this] { CheckTransferenciasClick(); });
  connect(DetalleClientes006, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { DetalleClientes006Click(); }); });
  connect(DetalleUsuarios006, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { DetalleUsuarios006Click(); }); });
  connect(BInfoCentro_006, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { BInfoCentro_006Click(); }); });
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  EditUsuario->installEventFilter(this);
  Edit_CentroDeCosto->installEventFilter(this);
}

TQuenzFiltroOperacionesForm::~TQuenzFiltroOperacionesForm() = default;

std::array<QCheckBox*, 15> TQuenzFiltroOperacionesForm::OperationBoxes() const {
  return {CheckTransferencias, CheckCargos,       CheckDescargos,  CheckAjustes,         CheckOrdenesCompra,
          CheckCompras,        CheckDevCompras,   CheckNotaEntrega, CheckPresupuestos,   CheckPedidos,
          CheckFacturas,       CheckDevolucionVenta, CheckClienteEntrega, CheckApartados, CheckOrdenesServicio};
}

std::array<QCheckBox*, 4> TQuenzFiltroOperacionesForm::StateBoxes() const {
  return {CheckPendientes, CheckTransito, CheckProcesadas, CheckAnuladas};
}

void TQuenzFiltroOperacionesForm::BindClasificaciones() {
  ComboOperacion->clear();
  FClasificacionCodigos.clear();
  for (const TClassification& c : ReadClassifications()) {
    ComboOperacion->addItem(ToQ(c.Nombre));
    FClasificacionCodigos.push_back(c.Codigo);
  }
  ComboOperacion->setCurrentIndex(-1);
}

int TQuenzFiltroOperacionesForm::ClasificacionCodigo() const {
  const int i = ComboOperacion->currentIndex();
  return i >= 0 && i < static_cast<int>(FClasificacionCodigos.size()) ? FClasificacionCodigos[i] : 0;
}

void TQuenzFiltroOperacionesForm::LayOut() {
  struct TBox {
    QCheckBox* Box;
    const char* Item;
    const char* Fallback;
  };
  struct TGroup {
    QGroupBox* Group;
    const char* Item;
    const char* Fallback;
    std::vector<TBox> Boxes;
  };
  const TGroup groups[] = {
      {GroupInventario, "MainMenu_Inventario", "&Inventario",
       {{CheckTransferencias, "TransferenciasOption", "&Transferencias"}, {CheckCargos, "CargosOption", "&Cargos"},
        {CheckDescargos, "DescargosOption", "&Descargos"}, {CheckAjustes, "AjustesOption", "&Ajustes"}}},
      {GroupCompras, "MainMenu_Compras", "&Compras",
       {{CheckOrdenesCompra, "Menu_OrdenesCompra", "&Ordenes de compra"},
        {CheckOrdenesServicio, "Menu_OrdenServicio", "O&rdenes de Servicio"},
        {CheckCompras, "Menu_Compras", "&Compra de Mercancia"},
        {CheckDevCompras, "Menu_Devolucion_Compras", "&Devolución en compras"},
        {CheckNotaEntrega, "Menu_NotasProveedor", "&Notas de entrega Proveedores"}}},
      {GroupVentas, "MainMenu_Ventas", "&Ventas",
       {{CheckPresupuestos, "Menu_Presupuestos", "&Presupuestos"}, {CheckPedidos, "Menu_Pedidos", "&Pedidos"},
        {CheckFacturas, "Menu_Facturas", "&Facturas"}, {CheckDevolucionVenta, "Menu_Devoluciones", "&Devoluciones"},
        {CheckClienteEntrega, "Menu_NotasdeEntrega", "&Notas de Entrega"},
        {CheckApartados, "Menu_Apartados", "&Apartados"}}},
  };
  int groupLeft = GroupInventario->x();
  bool anyShown = false;
  for (const TGroup& g : groups) {
    g.Group->setTitle(ToQ(MenuTitleOf(g.Item, g.Fallback)));
    int left = g.Boxes[0].Box->x(), top = g.Boxes[0].Box->y(), shown = 0;
    for (const TBox& b : g.Boxes) {
      if (g.Group == GroupVentas && shown == 4 && (b.Box == CheckClienteEntrega || b.Box == CheckApartados)) {
        left = 130;
        top = 24;
      }
      if (MenuItemVisible(b.Item)) {
        b.Box->setText(ToQ(MenuTitleOf(b.Item, b.Fallback)));
        b.Box->move(left, top);
        top += b.Box->height() + 5;
        ++shown;
      } else {
        b.Box->hide();
        b.Box->setChecked(false);
      }
    }
    if (shown > 0) {
      anyShown = true;
      g.Group->move(groupLeft, g.Group->y());
      groupLeft += g.Group->width() + 5;
    } else {
      g.Group->hide();
    }
  }
  if (!anyShown) {
    GroupStatus->move(GroupStatus->x(), GroupInventario->y());
    resize(width(), height() - GroupInventario->height());
  }
  const bool flat = shell::SessionSettings().MostrarSombras;
  const bool classifications = ComboOperacion->count() > 0;
  int cursor = GroupStatus->y() + GroupStatus->height() + 10;
  auto place = [&](QWidget* box, QFrame* shadow, QLabel* label, int gap) {
    box->move(box->x(), cursor);
    if (shadow) shadow->move(shadow->x(), cursor + 5);
    if (label) label->move(label->x(), cursor + 3);
    if (gap != 0) cursor += gap + box->height();
  };
  place(Edit_Clientes, ShapeClientes, L_Clientes, 0);
  DetalleClientes006->move(DetalleClientes006->x(), cursor);
  place(Edit_Documento, ShapeDocumento, L_Documento, 10);
  ComboOperacion->setVisible(classifications);
  place(ComboOperacion, ShapeClasificacion, L_Clasificacion, 0);
  place(Edit_Origen, ShapeOrigen, L_Origen, 10);
  DetalleUsuarios006->move(DetalleUsuarios006->x(), cursor);
  place(EditUsuario, ShapeUsuario, LEditUsuario, 10);
  BInfoCentro_006->move(BInfoCentro_006->x(), cursor);
  // The cost-centre row, when it shows, has its line to itself: the option
  // boxes below it start at its left edge and are as wide as the window.
  const bool centres = FConCentrosCosto && shell::AccountingInstalled();
  place(Edit_CentroDeCosto, ShapeCentroDeCosto, LEdit_CentroDeCosto, centres ? 10 : 0);
  CheckClasificacion->setVisible(classifications);
  if (classifications) place(CheckClasificacion, nullptr, nullptr, 3);
  const bool taxes = shell::CommonSettings().Tax1Active || shell::DataSettings().ActivarImpuesto2;
  CheckImpuestos->setVisible(taxes);
  if (taxes) place(CheckImpuestos, nullptr, nullptr, 3);
  CheckDestino->move(CheckDestino->x(), cursor);
  CheckMonedas->move(CheckMonedas->x(), cursor + CheckDestino->height() + 3);
  B_Aceptar001->move(B_Aceptar001->x(), height() - B_Aceptar001->height() - 8);
  L_Clientes->setText(ToQ(MenuTitleOf("Menu_Clientes", "C&lientes")));
  CheckDestino->setText(ToQ("Activar el " + MenuTitleOf("Menu_Depositos", "&Depositos") +
                          " destino para las operaciones de " +
                          MenuTitleOf("TransferenciasOption", "&Transferencias")));
  const bool user = !shell::SessionUser().UserCode.empty();
  for (QWidget* w : {static_cast<QWidget*>(EditUsuario), static_cast<QWidget*>(LEditUsuario),
                     static_cast<QWidget*>(DetalleUsuarios006)})
    w->setVisible(user);
  ShapeUsuario->setVisible(user && flat);
  for (QFrame* shape : {ShapeClientes, ShapeDocumento, ShapeOrigen}) shape->setVisible(flat);
  ShapeClasificacion->setVisible(flat && classifications);
}

void TQuenzFiltroOperacionesForm::FormShow() {
  if (!FLaidOut) {
    FLaidOut = true;
    LayOut();
  }
  TEForm::FormShow();
  CheckDestino->setVisible(FConDestino && !CheckTransferencias->isHidden());
  CheckDestino->setEnabled(CheckTransferencias->isChecked());
  const bool currencies = shell::SessionSettings().FlagMonedas;
  CheckMonedas->setVisible(currencies && FConMoneda);
  CheckMonedas->move(CheckMonedas->x(),
                     CheckDestino->isHidden() ? CheckDestino->y() : CheckDestino->y() + CheckDestino->height() + 3);
  if (ComboOperacion->isHidden()) {
    L_Clasificacion->hide();
    ShapeClasificacion->hide();
  }
  const std::string name = shell::SessionSettings().NameClasificacion.empty()
                               ? std::string("Clasificación")
                               : shell::SessionSettings().NameClasificacion;
  L_Clasificacion->setText(ToQ(name));
  CheckClasificacion->setText(ToQ("Activar " + shell::StripTrailingColon(name)));
  const bool accounting = shell::AccountingInstalled();
  const bool centres = FConCentrosCosto && accounting;
  for (QWidget* w : {static_cast<QWidget*>(Edit_CentroDeCosto), static_cast<QWidget*>(LEdit_CentroDeCosto),
                     static_cast<QWidget*>(BInfoCentro_006)})
    w->setVisible(centres);
  ShapeCentroDeCosto->setVisible(centres && shell::SessionSettings().MostrarSombras);
}

void TQuenzFiltroOperacionesForm::CheckTransferenciasClick() {
  CheckDestino->setEnabled(CheckTransferencias->isChecked());
}

void TQuenzFiltroOperacionesForm::MarkGroup(int GroupTag, int ItemTag) {
  QGroupBox* group = GroupTag == 1 ? GroupInventario : GroupTag == 2 ? GroupCompras : GroupTag == 3 ? GroupVentas : nullptr;
  if (!group) return;
  for (QCheckBox* box : group->findChildren<QCheckBox*>())
    if (!box->isHidden()) box->setChecked(ItemTag == 1);
  CheckTransferenciasClick();
}

void TQuenzFiltroOperacionesForm::DetalleClientes006Click() {
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kClientsWindowClass, this);
  if (!made) return;
  made.Window->SetHideDetails(true);
  made.Window->OpenInquiry(true, "");
  const std::string key = made.Window->ChosenKey();
  if (!key.empty()) Edit_Clientes->setText(ToQ(key));
}

void TQuenzFiltroOperacionesForm::DetalleUsuarios006Click() {
  if (!shell::SistemaFiles()) return;
  EditUsuario->clear();
  const std::optional<TPickedUser> user = PickReportUser(this);
  if (!user) return;
  EditUsuario->setText(ToQ(user->Nombre + " - " + user->Descripcion));
  FCodigoUsuario = user->Code;
}

void TQuenzFiltroOperacionesForm::BInfoCentro_006Click() {
  const std::optional<TPickedCentre> centre = PickCostCentre(this);
  if (!centre) return;
  FCodigoCentro = centre->Code;
  Edit_CentroDeCosto->setText(ToQ(centre->Code + "-" + centre->Descripcion));
}

bool TQuenzFiltroOperacionesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace &&
      (Watched == EditUsuario || Watched == Edit_CentroDeCosto)) {
    static_cast<QLineEdit*>(Watched)->clear();
    return true;
  }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzFiltroOperacionesForm.cpp"
