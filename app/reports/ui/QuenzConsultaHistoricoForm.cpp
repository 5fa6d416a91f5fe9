/*
 * Collects the filters of a movement history and opens the result window on them. The constructor
 * arranges the operation boxes from the user's menu; FormShow then fits the filter rows to
 * TipoHistorico and applies the stored box states, so the kind must be set before the dialog is
 * shown. Pickers put a code straight into the edit, except for the user and the cost centre, whose
 * edits hold display text while the code stays in CodigoUsuario or CodigoCentro. Buscar gathers
 * everything into one THistoryCriteria, lends two tables to the history window and runs it
 * modally.
 */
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

// The error_code overload turns a missing or unreachable path into false instead of an exception.
// A folder with that name does not count as the file.
bool HistoryFileExists(const std::string& PathText) {
  std::error_code error;
  const std::string native = os::NativePathFromUtf8(PathText);
  return !native.empty() && std::filesystem::is_regular_file(native, error);
}

// Text that does not parse under the current format settings throws, which ends Criteria and
// Buscar before a history window is made. The button's RunHandler wraps that call.
double HistoryDateOf(const QLineEdit* Edit) {
  TDateTime value = 0;
  if (!TryStrToDate(Edit->text().toStdString(), value, GetFormatSettings()))
    throw shell::ErrorMessages("Fecha inválida.");
  return value;
}

}  // namespace

TQuenzConsultaHistoricoForm::TQuenzConsultaHistoricoForm(QWidget* owner) : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzConsultaHistoricoForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(size());
  // The shapes act as shadows of the edits, so they go to the bottom of the stacking order and
  // must not cover their row.
  for (ui::TShape* shape : {ui->ShapeCliente, ui->ShapeProveedor, ui->ShapeVendedor, ui->ShapeUsuario, ui->ShapeCentroDeCosto}) shape->lower();
  // Must come before LayOutGroups, which finds its groups and boxes through this binding.
  Boxes.Bind(*this);
  // With the tab bar hidden, the pages change through B_Filtrar007 and B_Atras007, handled in
  // ButtonClick.
  ui->MainPage->tabBar()->hide();
  ui->MainPage->setCurrentWidget(ui->TabBasico);
  ui->FechaDesde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
  ui->FechaHasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
  // Both buttons share one spot and are shown in turn, so B_Atras007 starts hidden while the basic
  // page is up.
  ui->B_Atras007->move(ui->B_Filtrar007->pos());
  ui->B_Atras007->hide();
  ui->LEditCliente->setText(ToQ(MenuTitleOf("Menu_Clientes", "C&lientes")));
  ui->LEditProveedor->setText(ToQ(MenuTitleOf("Menu_Proveedores", "&Proveedores")));
  ui->LEditVendedor->setText(ToQ(MenuTitleOf("Menu_Vendedores", "&Vendedores")));
  LayOutGroups();

  for (QPushButton* b : {ui->B_Iniciar001, ui->B_Filtrar007, ui->B_Salir005, ui->B_Atras007})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { ButtonClick(ui::TagOf(b)); }); });
  for (QPushButton* b : {ui->DetallarCliente006, ui->DetallarProveedor006, ui->DetalleVendedor006, ui->DetalleUsuarios006, ui->BInfoCentro_006})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { PickerClick(ui::TagOf(b)); }); });
  // These two edits show text that stands for a separately kept code, so eventFilter handles
  // Backspace in them.
  ui->EditUsuario->installEventFilter(this);
  ui->Edit_CentroDeCosto->installEventFilter(this);
}

TQuenzConsultaHistoricoForm::~TQuenzConsultaHistoricoForm() = default;

// FDisplay is a QPointer, so this gives null before the first search and again once Buscar has
// freed the window.
TQuenzDisplayHistoricoForm* TQuenzConsultaHistoricoForm::Display() const { return FDisplay; }

bool TQuenzConsultaHistoricoForm::ContabilidadInstalada() { return shell::AccountingInstalled(); }

// Stacks the boxes the user's menu allows in each group, closing the gaps left by hidden ones,
// then rearranges the groups when a whole one drops out. It runs in the constructor, before the
// dialog is visible.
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
    // Taken from the group's first box before anything moves, and valid even if that box ends up
    // hidden. With top 20 and boxes 17 high, the first visible box sits at 20 and the next at 20 +
    // 17 + 5 = 42, whichever items were skipped between them.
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
  // isHidden reports an explicit hide, whereas isVisible would be false for every group here
  // because the dialog is not on screen yet. Without the sales group, the other two take the
  // status group's left edge and width but keep their own top and height.
  if (Boxes.Group(THistoryGroup::Ventas)->isHidden())
    for (THistoryGroup g : {THistoryGroup::Compras, THistoryGroup::Inventario}) {
      QGroupBox* group = Boxes.Group(g);
      group->setGeometry(status->x(), group->y(), status->width(), group->height());
    }
  // The inventory group moves up into the place the hidden purchases group would have had.
  if (Boxes.Group(THistoryGroup::Compras)->isHidden()) {
    QGroupBox* inventory = Boxes.Group(THistoryGroup::Inventario);
    inventory->move(inventory->x(), Boxes.Group(THistoryGroup::Compras)->y());
  }
}

// Restacks the five filter rows from the client edit's top. A hidden row is still positioned but
// does not advance the position, so the next visible row takes its place.
void TQuenzConsultaHistoricoForm::LayOutRows(bool ShowClient, bool ShowSeller) {
  const bool centres = ContabilidadInstalada();
  // The shadow shapes belong to the flat look and are left out when the user has Activar3D on.
  const bool shadows = !shell::SessionUser().Activar3D;
  struct TRow {
    QLineEdit* Edit;
    QLabel* Label;
    ui::TShape* Shape;
    QPushButton* Button;
    bool Shown;
  };
  const TRow rows[] = {{ui->EditCliente, ui->LEditCliente, ui->ShapeCliente, ui->DetallarCliente006, ShowClient},
                       {ui->EditProveedor, ui->LEditProveedor, ui->ShapeProveedor, ui->DetallarProveedor006, true},
                       {ui->EditVendedor, ui->LEditVendedor, ui->ShapeVendedor, ui->DetalleVendedor006, ShowSeller},
                       {ui->EditUsuario, ui->LEditUsuario, ui->ShapeUsuario, ui->DetalleUsuarios006, true},
                       {ui->Edit_CentroDeCosto, ui->LEdit_CentroDeCosto, ui->ShapeCentroDeCosto, ui->BInfoCentro_006, centres}};
  int top = ui->EditCliente->y();
  for (const TRow& r : rows) {
    r.Edit->move(r.Edit->x(), top);
    r.Label->move(r.Label->x(), top + 2);
    r.Shape->move(r.Shape->x(), top + 5);
    r.Button->move(r.Button->x(), top);
    for (QWidget* w : {static_cast<QWidget*>(r.Edit), static_cast<QWidget*>(r.Label), static_cast<QWidget*>(r.Button)})
      w->setVisible(r.Shown);
    r.Shape->setVisible(r.Shown && shadows);
    // With the client row hidden, a start at 40 and edits 21 high, the second code's row lands at
    // 40 and the next visible one at 40 + 21 + 10 = 71.
    if (r.Shown) top += r.Edit->height() + 10;
  }
}

// Adapts the dialog to the kind. Stored box states come last, so they apply on top of what the
// constructor and the kind have set up.
void TQuenzConsultaHistoricoForm::FormShow() {
  shell::TEForm::FormShow();
  const bool centres = ContabilidadInstalada();
  switch (TipoHistorico) {
    case 0:
      // Kind 0 keeps the designed row positions, so only the cost centre row is switched. Its
      // shape needs both the accounting package and the flat look.
      for (QWidget* w : {static_cast<QWidget*>(ui->Edit_CentroDeCosto), static_cast<QWidget*>(ui->LEdit_CentroDeCosto),
                         static_cast<QWidget*>(ui->BInfoCentro_006), static_cast<QWidget*>(ui->ShapeCentroDeCosto)})
        w->setVisible(centres && (w != ui->ShapeCentroDeCosto || !shell::SessionUser().Activar3D));
      break;
    case 1:
      Boxes.SupplierKind();
      // For kinds 1 and 2 the second code is an item, not a supplier, so its label takes the
      // inventory title. PickerClick makes the same distinction for tag 1.
      ui->LEditProveedor->setText(ToQ(MenuTitleOf("MainMenu_Inventario", "&Inventario")));
      LayOutRows(false, false);
      break;
    case 2:
      Boxes.Group(THistoryGroup::Compras)->hide();
      Boxes.Group(THistoryGroup::Inventario)->hide();
      ui->LEditProveedor->setText(ToQ(MenuTitleOf("MainMenu_Inventario", "&Inventario")));
      LayOutRows(false, true);
      break;
    default: break;
  }
  const std::string file = shell::FolderSettings().DirectorioMetrics + HistoryConfigName(TipoHistorico);
  // Without a stored file the boxes simply keep their present states.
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

// The kind and file name are set before ShowModal. The name is the one FormShow appends to the
// Metrics folder when it reads the states.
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
      // Tags 1 and 3 are mirror images: each changes the page and swaps the two buttons that share
      // a position, so page and visible button stay in step.
      ui->MainPage->setCurrentWidget(ui->TabOperaciones);
      ui->B_Filtrar007->hide();
      ui->B_Atras007->show();
      break;
    case 3:
      ui->MainPage->setCurrentWidget(ui->TabBasico);
      ui->B_Atras007->hide();
      ui->B_Filtrar007->show();
      break;
    case 2: Close(); break;
    default: break;
  }
}

void TQuenzConsultaHistoricoForm::PickerClick(int Tag) {
  // Opens an inquiry window of the given class and copies the chosen key into the edit. An empty
  // key changes nothing more, so Clear decides what a cancelled pick leaves: an empty supplier,
  // but the earlier client or seller.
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
    case 0: inquire(shell::kClientsWindowClass, ui->EditCliente, false); break;
    case 1:
      if (TipoHistorico == 0) {
        inquire(shell::kSuppliersWindowClass, ui->EditProveedor, true);
      } else {
        // The item picker is built on first use and kept for later clicks. If the QPointer has
        // gone null, it is built again.
        if (!FItemsPicker) {
          auto made = shell::MakeWindowAs<shell::IKeptPicker>(shell::kItemsWindowClass, this);
          if (!made) return;
          if (auto* items = dynamic_cast<shell::IItemsWindow*>(made.Form.get())) items->SetRestricted(true);
          if (auto* inquiry = dynamic_cast<shell::IInquiryWindow*>(made.Form.get())) inquiry->OpenInquiry(false, "");
          made.Window->SetHideDetails(true);
          // On failure the local owner still holds the form and FItemsPicker stays null, so the
          // next click starts afresh.
          if (!made.Window->PrepareKept("")) return;
          // Ownership passes to the dialog as Qt parent; releasing earlier would skip the clean-up
          // on the failure path above.
          FItemsPicker = made.Form.release();
        }
        // Checked at every click, since the picker outlives a single use and the item table may
        // have changed meanwhile.
        if (!TableHasRecords("Sinventario")) {
          ShowStandardMessage(9);
          return;
        }
        // The cross-cast holds because the form was made through MakeWindowAs for IKeptPicker
        // before being stored.
        const std::string key = dynamic_cast<shell::IKeptPicker*>(FItemsPicker.data())->ShowKept();
        if (!key.empty()) ui->EditProveedor->setText(ToQ(key));
      }
      break;
    case 2: inquire(shell::kSellersWindowClass, ui->EditVendedor, false); break;
    case 3: {
      // Clearing first means a cancelled pick removes the user filter: CodigoUsuario keeps its old
      // value, but Criteria ignores it while the edit is empty.
      ui->EditUsuario->clear();
      const std::optional<TPickedUser> user = PickReportUser(this);
      if (!user) return;
      ui->EditUsuario->setText(ToQ(user->Nombre));
      CodigoUsuario = user->Code;
      break;
    }
    case 4: {
      const std::optional<TPickedCentre> centre = PickCostCentre(this);
      // Unlike the user pick, a cancelled one keeps the earlier centre, because text and code
      // change only after a choice.
      if (!centre) return;
      CodigoCentro = centre->Code;
      // The edit shows code and description joined, so a centre "12" described as "Norte" reads
      // "12-Norte". The bare code for filtering comes from CodigoCentro.
      ui->Edit_CentroDeCosto->setText(ToQ(centre->Code + "-" + centre->Descripcion));
      break;
    }
    default: break;
  }
}

// Backspace empties the whole edit rather than one character, since a partly deleted name would no
// longer match the stored code. Returning true keeps the key from the edit itself.
bool TQuenzConsultaHistoricoForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace &&
      (Watched == ui->EditUsuario || Watched == ui->Edit_CentroDeCosto)) {
    static_cast<QLineEdit*>(Watched)->clear();
    return true;
  }
  return shell::TEForm::eventFilter(Watched, Event);
}

// Reads the controls without changing them and throws when either date does not parse.
THistoryCriteria TQuenzConsultaHistoricoForm::Criteria() const {
  THistoryCriteria c;
  c.TipoHistorico = TipoHistorico;
  c.CodigoBase = CodigoBase;
  c.ConsultaDesde = HistoryDateOf(ui->FechaDesde);
  c.ConsultaHasta = HistoryDateOf(ui->FechaHasta);
  c.CodigoCliente = ui->EditCliente->text().toStdString();
  c.CodigoProveedor = ui->EditProveedor->text().toStdString();
  c.CodigoVendedor = ui->EditVendedor->text().toStdString();
  // An empty edit means no filter. The code member is not reset when the text is cleared, so the
  // text decides whether it counts; the cost centre below follows the same rule.
  if (!ui->EditUsuario->text().isEmpty()) c.CodigoUsuarioConsulta = CodigoUsuario;
  if (!ui->Edit_CentroDeCosto->text().isEmpty()) {
    c.CodigoCentro = CodigoCentro;
    c.TextoCentro = ui->Edit_CentroDeCosto->text().toStdString();
  }
  c.ListaInventario = Boxes.Codes(THistoryGroup::Inventario);
  c.ListaCompras = Boxes.Codes(THistoryGroup::Compras);
  c.ListaVentas = Boxes.Codes(THistoryGroup::Ventas);
  c.ListaEstados = Boxes.Codes(THistoryGroup::Status);
  return c;
}

void TQuenzConsultaHistoricoForm::Buscar() {
  // Read first, so an invalid date stops the search before a window or table is made.
  const THistoryCriteria criteria = Criteria();
  ui::TFormPtr<TQuenzDisplayHistoricoForm> display(ui::TForm::Create<TQuenzDisplayHistoricoForm>(this));
  // Lets Display reach the window during ShowModal. The QPointer clears itself when the local
  // owner frees the form at the end.
  FDisplay = display.get();
  display->SetCaption(windowTitle());
  display->Criteria = criteria;
  // The cost centres, when their row is shown, and the operation headers.
  auto centres = std::make_unique<TTarvelTable>(nullptr);
  auto headers = std::make_unique<TTarvelTable>(nullptr);
  // Otherwise the centres table is passed on unopened, which SetTables accepts.
  if (!ui->Edit_CentroDeCosto->isHidden() && ContabilidadInstalada()) {
    centres->SetTableName(AccountingFile("k7CCostos"));
    centres->Open();
  }
  headers->SetDatabaseName(shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioDatos);
  headers->SetTableName("SOperacionInv.DAT");
  headers->Open();
  // Only raw pointers are lent. Both tables stay owned here and must live until ShowModal returns.
  display->SetTables(centres.get(), headers.get());
  display->ShowModal();
}

}  // namespace tarvel::reports

#include "moc_QuenzConsultaHistoricoForm.cpp"
