#include "app/reports/ui/QuenzConsultaHistoricoForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <filesystem>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/reports/ui/QuenzConfigHistoricoForm.h"
#include "app/reports/ui/QuenzDisplayHistoricoForm.h"
#include "app/reports/ui/ReportText.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/SystemMenu.h"
#include "ui_TQuenzConsultaHistoricoForm.h"

namespace tarvel::reports {

namespace {

bool HistoryFileExists(const std::string& PathText) {
  std::error_code error;
  const std::string native = os::NativePathFromUtf8(PathText);
  return !native.empty() && std::filesystem::is_regular_file(native, error);
}

double HistoryDateOf(const QLineEdit* Edit) {
  TDateTime value = 0;
  if (!TryStrToDate(Edit->text().toStdString(), value, GetFormatSettings()))
    throw shell::ErrorMessages("Fecha inválida.");
  return value;
}

}  // namespace

TQuenzConsultaHistoricoForm::TQuenzConsultaHistoricoForm(QWidget* owner) : shell::TEForm(owner) {
  Ui::TQuenzConsultaHistoricoForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(size());
  MainPage = r.MainPage;
  TabBasico = r.TabBasico;
  TabOperaciones = r.TabOperaciones;
  FechaDesde = r.FechaDesde;
  FechaHasta = r.FechaHasta;
  EditCliente = r.EditCliente;
  EditProveedor = r.EditProveedor;
  EditVendedor = r.EditVendedor;
  EditUsuario = r.EditUsuario;
  Edit_CentroDeCosto = r.Edit_CentroDeCosto;
  LEditCliente = r.LEditCliente;
  LEditProveedor = r.LEditProveedor;
  LEditVendedor = r.LEditVendedor;
  LEditUsuario = r.LEditUsuario;
  LEdit_CentroDeCosto = r.LEdit_CentroDeCosto;
  ShapeCliente = r.ShapeCliente;
  ShapeProveedor = r.ShapeProveedor;
  ShapeVendedor = r.ShapeVendedor;
  ShapeUsuario = r.ShapeUsuario;
  ShapeCentroDeCosto = r.ShapeCentroDeCosto;
  DetallarCliente006 = r.DetallarCliente006;
  DetallarProveedor006 = r.DetallarProveedor006;
  DetalleVendedor006 = r.DetalleVendedor006;
  DetalleUsuarios006 = r.DetalleUsuarios006;
  BInfoCentro_006 = r.BInfoCentro_006;
  B_Iniciar001 = r.B_Iniciar001;
  B_Filtrar007 = r.B_Filtrar007;
  B_Salir005 = r.B_Salir005;
  B_Atras007 = r.B_Atras007;
  for (ui::TShape* shape : {ShapeCliente, ShapeProveedor, ShapeVendedor, ShapeUsuario, ShapeCentroDeCosto}) shape->lower();
  Boxes.Bind(*this);
  // 1, 2.
  MainPage->tabBar()->hide();
  MainPage->setCurrentWidget(TabBasico);
  FechaDesde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
  FechaHasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
  // 3.
  B_Atras007->move(B_Filtrar007->pos());
  B_Atras007->hide();
  LEditCliente->setText(ToQ(MenuTitleOf("Menu_Clientes", "C&lientes")));
  LEditProveedor->setText(ToQ(MenuTitleOf("Menu_Proveedores", "&Proveedores")));
  LEditVendedor->setText(ToQ(MenuTitleOf("Menu_Vendedores", "&Vendedores")));
  // 4, 5.
  LayOutGroups();

  for (QPushButton* b : {B_Iniciar001, B_Filtrar007, B_Salir005, B_Atras007})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { ButtonClick(ui::TagOf(b)); }); });
  for (QPushButton* b : {DetallarCliente006, DetallarProveedor006, DetalleVendedor006, DetalleUsuarios006, BInfoCentro_006})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { PickerClick(ui::TagOf(b)); }); });
  EditUsuario->installEventFilter(this);
  Edit_CentroDeCosto->installEventFilter(this);
}

TQuenzConsultaHistoricoForm::~TQuenzConsultaHistoricoForm() = default;

TQuenzDisplayHistoricoForm* TQuenzConsultaHistoricoForm::Display() const { return FDisplay; }

bool TQuenzConsultaHistoricoForm::ContabilidadInstalada() { return shell::AccountingInstalled(); }

void TQuenzConsultaHistoricoForm::LayOutGroups() {
  struct TPair {
    const char* Box;
    const char* Item;
    const char* Fallback;
  };
  struct TGroupLayout {
    THistoryGroup Group;
    const char* Item;
    const char* Fallback;
    std::vector<TPair> Pairs;
  };
  const TGroupLayout groups[] = {
      {THistoryGroup::Inventario, "MainMenu_Inventario", "&Inventario",
       {{"CheckTransferencias", "TransferenciasOption", "&Transferencias"}, {"CheckCargos", "CargosOption", "&Cargos"},
        {"CheckDescargos", "DescargosOption", "&Descargos"}, {"CheckAjustes", "AjustesOption", "&Ajustes"}}},
      {THistoryGroup::Compras, "MainMenu_Compras", "&Compras",
       {{"CheckOrdenesCompra", "Menu_OrdenesCompra", "&Ordenes Compra"},
        {"CheckOrdenesServicio", "Menu_OrdenServicio", "Ordenes &Servicio"},
        {"CheckCompras", "Menu_Compras", "&Compra de Mercancia"},
        {"CheckDevCompras", "Menu_Devolucion_Compras", "&Devolución Compras"},
        {"CheckNotaEntrega", "Menu_NotasProveedor", "&Notas de Entrega"}}},
      {THistoryGroup::Ventas, "MainMenu_Ventas", "&Ventas",
       {{"CheckPresupuestos", "Menu_Presupuestos", "&Presupuestos"}, {"CheckPedidos", "Menu_Pedidos", "P&edidos"},
        {"CheckFacturas", "Menu_Facturas", "&Facturas"}, {"CheckDevolucionVenta", "Menu_Devoluciones", "&Devoluciones"},
        {"CheckClienteEntrega", "Menu_NotasdeEntrega", "&Notas de Entrega"},
        {"CheckApartados", "Menu_Apartados", "&Apartados"}}},
  };
  for (const TGroupLayout& g : groups) {
    QGroupBox* group = Boxes.Group(g.Group);
    group->setTitle(ToQ(MenuTitleOf(g.Item, g.Fallback)));
    // Sales boxes start from the left of "Ordenes Compra".
    const int left = g.Group == THistoryGroup::Ventas ? Boxes.Box("CheckOrdenesCompra")->x()
                                                      : Boxes.Box(g.Pairs[0].Box)->x();
    int top = Boxes.Box(g.Pairs[0].Box)->y();
    int shown = 0;
    for (const TPair& p : g.Pairs) {
      QCheckBox* box = Boxes.Box(p.Box);
      if (MenuItemVisible(p.Item)) {
        box->setText(ToQ(MenuTitleOf(p.Item, p.Fallback)));
        box->move(left, top);
        top += box->height() + 5;
        box->show();
        ++shown;
      } else {
        box->hide();
        box->setChecked(false);
      }
    }
    if (shown == 0) group->hide();
  }
  QGroupBox* status = Boxes.Group(THistoryGroup::Status);
  if (Boxes.Group(THistoryGroup::Ventas)->isHidden())
    for (THistoryGroup g : {THistoryGroup::Compras, THistoryGroup::Inventario}) {
      QGroupBox* group = Boxes.Group(g);
      group->setGeometry(status->x(), group->y(), status->width(), group->height());
    }
  if (Boxes.Group(THistoryGroup::Compras)->isHidden()) {
    QGroupBox* inventory = Boxes.Group(THistoryGroup::Inventario);
    inventory->move(inventory->x(), Boxes.Group(THistoryGroup::Compras)->y());
  }
}

void TQuenzConsultaHistoricoForm::LayOutRows(bool ShowClient, bool ShowSeller) {
  const bool centres = ContabilidadInstalada();
  const bool shadows = !shell::SessionUser().Activar3D;
  struct TRow {
    QLineEdit* Edit;
    QLabel* Label;
    ui::TShape* Shape;
    QPushButton* Button;
    bool Shown;
  };
  const TRow rows[] = {{EditCliente, LEditCliente, ShapeCliente, DetallarCliente006, ShowClient},
                       {EditProveedor, LEditProveedor, ShapeProveedor, DetallarProveedor006, true},
                       {EditVendedor, LEditVendedor, ShapeVendedor, DetalleVendedor006, ShowSeller},
                       {EditUsuario, LEditUsuario, ShapeUsuario, DetalleUsuarios006, true},
                       {Edit_CentroDeCosto, LEdit_CentroDeCosto, ShapeCentroDeCosto, BInfoCentro_006, centres}};
  int top = EditCliente->y();
  for (const TRow& r : rows) {
    r.Edit->move(r.Edit->x(), top);
    r.Label->move(r.Label->x(), top + 2);
    r.Shape->move(r.Shape->x(), top + 5);
    r.Button->move(r.Button->x(), top);
    for (QWidget* w : {static_cast<QWidget*>(r.Edit), static_cast<QWidget*>(r.Label), static_cast<QWidget*>(r.Button)})
      w->setVisible(r.Shown);
    r.Shape->setVisible(r.Shown && shadows);
    if (r.Shown) top += r.Edit->height() + 10;
  }
}

void TQuenzConsultaHistoricoForm::FormShow() {
  shell::TEForm::FormShow();
  const bool centres = ContabilidadInstalada();
  switch (TipoHistorico) {
    case 0:
      for (QWidget* w : {static_cast<QWidget*>(Edit_CentroDeCosto), static_cast<QWidget*>(LEdit_CentroDeCosto),
                         static_cast<QWidget*>(BInfoCentro_006), static_cast<QWidget*>(ShapeCentroDeCosto)})
        w->setVisible(centres && (w != ShapeCentroDeCosto || !shell::SessionUser().Activar3D));
      break;
    case 1:
      Boxes.SupplierKind();
      LEditProveedor->setText(ToQ(MenuTitleOf("MainMenu_Inventario", "&Inventario")));
      LayOutRows(false, false);
      break;
    case 2:
      Boxes.Group(THistoryGroup::Compras)->hide();
      Boxes.Group(THistoryGroup::Inventario)->hide();
      LEditProveedor->setText(ToQ(MenuTitleOf("MainMenu_Inventario", "&Inventario")));
      LayOutRows(false, true);
      break;
    default: break;
  }
  const std::string file = shell::FolderSettings().DirectorioMetrics + HistoryConfigName(TipoHistorico);
  if (HistoryFileExists(file)) {
    const THistoryConfig config = ReadHistoryConfig(os::NativePathFromUtf8(file), {});
    Boxes.SetStates(config.Boxes);
  }
}

void TQuenzConsultaHistoricoForm::DoAddSystemMenuItems() {
  if (shell::SessionUser().UserCode != "1") return;
  if (!os::FolderExists(os::NativePathFromUtf8(shell::FolderSettings().DirectorioMetrics))) return;
  SystemMenu().AppendItem(350, QStringLiteral("Configurar Ventana"));
}

void TQuenzConsultaHistoricoForm::DoConfigureWindow() {
  ui::TFormPtr<TQuenzConfigHistoricoForm> config(ui::TForm::Create<TQuenzConfigHistoricoForm>(this));
  config->TipoHistorico = TipoHistorico;
  config->NombreArchivo = HistoryConfigName(TipoHistorico);
  config->ShowModal();
}

void TQuenzConsultaHistoricoForm::ButtonClick(int Tag) {
  switch (Tag) {
    case 0: Buscar(); break;
    case 1:
      MainPage->setCurrentWidget(TabOperaciones);
      B_Filtrar007->hide();
      B_Atras007->show();
      break;
    case 3:
      MainPage->setCurrentWidget(TabBasico);
      B_Atras007->hide();
      B_Filtrar007->show();
      break;
    case 2: Close(); break;
    default: break;
  }
}

void TQuenzConsultaHistoricoForm::PickerClick(int Tag) {
  auto inquire = [this](const char* ClassName, QLineEdit* Edit, bool Clear) {
    if (Clear) Edit->clear();
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, this);
    if (!made) return;
    made.Window->SetHideDetails(true);
    made.Window->OpenInquiry(true, "");
    const std::string key = made.Window->ChosenKey();
    if (!key.empty()) Edit->setText(ToQ(key));
  };
  switch (Tag) {
    case 0: inquire(shell::kClientsWindowClass, EditCliente, false); break;
    case 1:
      if (TipoHistorico == 0) {
        inquire(shell::kSuppliersWindowClass, EditProveedor, true);
      } else {
        if (!FItemsPicker) {
          auto made = shell::MakeWindowAs<shell::IKeptPicker>(shell::kItemsWindowClass, this);
          if (!made) return;
          if (auto* items = dynamic_cast<shell::IItemsWindow*>(made.Form.get())) items->SetRestricted(true);
          if (auto* inquiry = dynamic_cast<shell::IInquiryWindow*>(made.Form.get())) inquiry->OpenInquiry(false, "");
          made.Window->SetHideDetails(true);
          if (!made.Window->PrepareKept("")) return;
          FItemsPicker = made.Form.release();
        }
        if (!TableHasRecords("Sinventario")) {
          ShowStandardMessage(9);
          return;
        }
        const std::string key = dynamic_cast<shell::IKeptPicker*>(FItemsPicker.data())->ShowKept();
        if (!key.empty()) EditProveedor->setText(ToQ(key));
      }
      break;
    case 2: inquire(shell::kSellersWindowClass, EditVendedor, false); break;
    case 3: {
      EditUsuario->clear();
      const std::optional<TPickedUser> user = PickReportUser(this);
      if (!user) return;
      EditUsuario->setText(ToQ(user->Nombre));
      CodigoUsuario = user->Code;
      break;
    }
    case 4: {
      const std::optional<TPickedCentre> centre = PickCostCentre(this);
      if (!centre) return;
      CodigoCentro = centre->Code;
      Edit_CentroDeCosto->setText(ToQ(centre->Code + "-" + centre->Descripcion));
      break;
    }
    default: break;
  }
}

bool TQuenzConsultaHistoricoForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace &&
      (Watched == EditUsuario || Watched == Edit_CentroDeCosto)) {
    static_cast<QLineEdit*>(Watched)->clear();
    return true;
  }
  return shell::TEForm::eventFilter(Watched, Event);
}

THistoryCriteria TQuenzConsultaHistoricoForm::Criteria() const {
  THistoryCriteria c;
  c.TipoHistorico = TipoHistorico;
  c.CodigoBase = CodigoBase;
  c.ConsultaDesde = HistoryDateOf(FechaDesde);
  c.ConsultaHasta = HistoryDateOf(FechaHasta);
  c.CodigoCliente = EditCliente->text().toStdString();
  c.CodigoProveedor = EditProveedor->text().toStdString();
  c.CodigoVendedor = EditVendedor->text().toStdString();
  if (!EditUsuario->text().isEmpty()) c.CodigoUsuarioConsulta = CodigoUsuario;
  if (!Edit_CentroDeCosto->text().isEmpty()) {
    c.CodigoCentro = CodigoCentro;
    c.TextoCentro = Edit_CentroDeCosto->text().toStdString();
  }
  c.ListaInventario = Boxes.Codes(THistoryGroup::Inventario);
  c.ListaCompras = Boxes.Codes(THistoryGroup::Compras);
  c.ListaVentas = Boxes.Codes(THistoryGroup::Ventas);
  c.ListaEstados = Boxes.Codes(THistoryGroup::Status);
  return c;
}

void TQuenzConsultaHistoricoForm::Buscar() {
  const THistoryCriteria criteria = Criteria();
  ui::TFormPtr<TQuenzDisplayHistoricoForm> display(ui::TForm::Create<TQuenzDisplayHistoricoForm>(this));
  FDisplay = display.get();
  display->SetCaption(windowTitle());
  display->Criteria = criteria;
  // The cost centres, when their row is shown, and the operation headers.
  auto centres = std::make_unique<TTarvelTable>(nullptr);
  auto headers = std::make_unique<TTarvelTable>(nullptr);
  if (!Edit_CentroDeCosto->isHidden() && ContabilidadInstalada()) {
    centres->SetTableName(AccountingFile("k7CCostos"));
    centres->Open();
  }
  headers->SetDatabaseName(shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioDatos);
  headers->SetTableName("SOperacionInv.DAT");
  headers->Open();
  display->SetTables(centres.get(), headers.get());
  display->ShowModal();
}

}  // namespace tarvel::reports

#include "moc_QuenzConsultaHistoricoForm.cpp"
