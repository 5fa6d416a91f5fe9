/*
 * Runs the modal filter of an operations report: which inventory, purchase and sales documents and
 * which states to cover, plus client, document, origin, classification, user and cost-centre
 * limits. The owner fills the classification list and sets the FCon... flags before the first
 * show, because the first FormShow calls LayOut, which packs the controls once from the menu, the
 * options and that list. FormShow then settles the flag-dependent controls on every show. The pick
 * buttons put a readable text in a box and, for user and cost centre, hold the code in a field.
 * After the dialog closes, FillChoices copies the controls and held codes into the report's
 * choices.
 */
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
#include "app/reports/core/InventoryReportBlock.h"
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

TQuenzFiltroOperacionesForm::TQuenzFiltroOperacionesForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzFiltroOperacionesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Lowering the shadow frames puts them under their sibling controls, so that a box covers its
  // own shadow instead of being covered by it.
  for (QFrame* shape : {ui->ShapeClientes, ui->ShapeDocumento, ui->ShapeClasificacion, ui->ShapeOrigen,
                        ui->ShapeUsuario, ui->ShapeCentroDeCosto})
    shape->lower();

  // One popup serves the three operation groups. The action's tag (1 marks, 0 unmarks) and the tag
  // of the group clicked are what MarkGroup needs to know.
  MenuAll = new QMenu(this);
  MenuAll->setObjectName("MenuAll");
  QAction* all = MenuAll->addAction("Marcar Todas");
  ui::SetTag(all, 1);
  QAction* none = MenuAll->addAction("Desmarcar Todas");
  ui::SetTag(none, 0);
  for (QGroupBox* group : {ui->GroupInventario, ui->GroupCompras, ui->GroupVentas}) {
    group->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(group, &QWidget::customContextMenuRequested, this, [this, group](const QPoint& at) {
      // The signal gives the point in the group's coordinates and exec wants screen coordinates.
      // exec returns null when the menu is dismissed, and then the boxes stay as they are.
      if (QAction* chosen = MenuAll->exec(group->mapToGlobal(at))) MarkGroup(ui::TagOf(group), ui::TagOf(chosen));
    });
  }
  // clicked fires for the user's clicks but not for setChecked, so code that changes this box must
  // call CheckTransferenciasClick itself, as MarkGroup does.
  connect(ui->CheckTransferencias, &QCheckBox::clicked, this, [this] { CheckTransferenciasClick(); });
  connect(ui->DetalleClientes006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { DetalleClientes006Click(); }); });
  connect(ui->DetalleUsuarios006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { DetalleUsuarios006Click(); }); });
  connect(ui->BInfoCentro_006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { BInfoCentro_006Click(); }); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  ui->EditUsuario->installEventFilter(this);
  ui->Edit_CentroDeCosto->installEventFilter(this);
}

TQuenzFiltroOperacionesForm::~TQuenzFiltroOperacionesForm() = default;

// The order is that of the Operaciones entries FillChoices writes, not that of the screen:
// CheckOrdenesServicio is last here (index 14) but second in the purchases group. Reordering this
// list would give the report another operation's flag.
std::array<QCheckBox*, 15> TQuenzFiltroOperacionesForm::OperationBoxes() const {
  return {ui->CheckTransferencias, ui->CheckCargos,          ui->CheckDescargos,      ui->CheckAjustes,
          ui->CheckOrdenesCompra,  ui->CheckCompras,         ui->CheckDevCompras,     ui->CheckNotaEntrega,
          ui->CheckPresupuestos,   ui->CheckPedidos,         ui->CheckFacturas,       ui->CheckDevolucionVenta,
          ui->CheckClienteEntrega, ui->CheckApartados,       ui->CheckOrdenesServicio};
}

// The position of a box is its index in Estados: 0 pending, 1 in transit, 2 processed, 3 annulled.
std::array<QCheckBox*, 4> TQuenzFiltroOperacionesForm::StateBoxes() const {
  return {ui->CheckPendientes, ui->CheckTransito, ui->CheckProcesadas, ui->CheckAnuladas};
}

// Fills the list and FClasificacionCodigos in step, so that a list index is also the index of its
// code. Must run before the first show: LayOut hides the classification controls when the list is
// empty. The final -1 undoes Qt's selecting the first item added to an empty list.
void TQuenzFiltroOperacionesForm::BindClasificaciones() {
  ui->ComboOperacion->clear();
  FClasificacionCodigos.clear();
  for (const TClassification& c : ReadClassifications()) {
    ui->ComboOperacion->addItem(ToQ(c.Nombre));
    FClasificacionCodigos.push_back(c.Codigo);
  }
  ui->ComboOperacion->setCurrentIndex(-1);
}

// Returns 0 when nothing is selected; the bounds check also covers an index beyond the codes held.
int TQuenzFiltroOperacionesForm::ClasificacionCodigo() const {
  const int i = ui->ComboOperacion->currentIndex();
  return i >= 0 && i < static_cast<int>(FClasificacionCodigos.size()) ? FClasificacionCodigos[i] : 0;
}

// Places everything from top to bottom: operation groups, filter rows, option boxes, button. It
// must run once only, since it moves controls from their current positions and may shrink the
// window, and a second run would shrink it again.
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
  // Item is the main menu entry that decides whether a box shows and what it is called; Fallback
  // is passed along as the caption to fall back on. The order of the boxes here is their order on
  // screen.
  const TGroup groups[] = {
      {ui->GroupInventario,
       "MainMenu_Inventario",
       "&Inventario",
       {{ui->CheckTransferencias, "TransferenciasOption", "&Transferencias"},
        {ui->CheckCargos, "CargosOption", "&Cargos"},
        {ui->CheckDescargos, "DescargosOption", "&Descargos"},
        {ui->CheckAjustes, "AjustesOption", "&Ajustes"}}},
      {ui->GroupCompras,
       "MainMenu_Compras",
       "&Compras",
       {{ui->CheckOrdenesCompra, "Menu_OrdenesCompra", "&Ordenes de compra"},
        {ui->CheckOrdenesServicio, "Menu_OrdenServicio", "O&rdenes de Servicio"},
        {ui->CheckCompras, "Menu_Compras", "&Compra de Mercancia"},
        {ui->CheckDevCompras, "Menu_Devolucion_Compras", "&Devolución en compras"},
        {ui->CheckNotaEntrega, "Menu_NotasProveedor", "&Notas de entrega Proveedores"}}},
      {ui->GroupVentas,
       "MainMenu_Ventas",
       "&Ventas",
       {{ui->CheckPresupuestos, "Menu_Presupuestos", "&Presupuestos"},
        {ui->CheckPedidos, "Menu_Pedidos", "&Pedidos"},
        {ui->CheckFacturas, "Menu_Facturas", "&Facturas"},
        {ui->CheckDevolucionVenta, "Menu_Devoluciones", "&Devoluciones"},
        {ui->CheckClienteEntrega, "Menu_NotasdeEntrega", "&Notas de Entrega"},
        {ui->CheckApartados, "Menu_Apartados", "&Apartados"}}},
  };
  int groupLeft = ui->GroupInventario->x();
  bool anyShown = false;
  for (const TGroup& g : groups) {
    g.Group->setTitle(ToQ(MenuTitleOf(g.Item, g.Fallback)));
    // The first box's designed position is the start of the column, even when that box turns out
    // hidden; the first visible box takes it.
    int left = g.Boxes[0].Box->x(), top = g.Boxes[0].Box->y(), shown = 0;
    for (const TBox& b : g.Boxes) {
      // The sales group breaks into a second column at (130, 24) after four visible boxes. With
      // the first four shown, delivery notes start the column and lay-aways follow below, as shown
      // is then 5. With one of the four hidden, delivery notes are the fourth box of the first
      // column and lay-aways start the second.
      if (g.Group == ui->GroupVentas && shown == 4 &&
          (b.Box == ui->CheckClienteEntrega || b.Box == ui->CheckApartados)) {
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
        // Unchecking matters as much as hiding: FillChoices reads the operation boxes without
        // looking at their visibility.
        b.Box->setChecked(false);
      }
    }
    // Visible groups are packed to the left, 5 pixels apart; a group without visible boxes takes
    // no width.
    if (shown > 0) {
      anyShown = true;
      g.Group->move(groupLeft, g.Group->y());
      groupLeft += g.Group->width() + 5;
    } else {
      g.Group->hide();
    }
  }
  // With no group left, the states move up into their place and the window loses the height of the
  // inventory group.
  if (!anyShown) {
    ui->GroupStatus->move(ui->GroupStatus->x(), ui->GroupInventario->y());
    resize(width(), height() - ui->GroupInventario->height());
  }
  const bool flat = shell::SessionSettings().MostrarSombras;
  const bool classifications = ui->ComboOperacion->count() > 0;
  int cursor = ui->GroupStatus->y() + ui->GroupStatus->height() + 10;
  // Puts a box, its shadow and its label on the cursor's line. A gap of 0 keeps the cursor there,
  // so the next box shares the line; otherwise it drops by the gap plus the box's height, so a
  // 20-pixel box with gap 10 moves it 30.
  auto place = [&](QWidget* box, QFrame* shadow, QLabel* label, int gap) {
    box->move(box->x(), cursor);
    if (shadow) shadow->move(shadow->x(), cursor + 5);
    if (label) label->move(label->x(), cursor + 3);
    if (gap != 0) cursor += gap + box->height();
  };
  // Client and document share one line, classification and origin the next. The pick buttons are
  // moved before the call that advances the cursor, or they would land a line too low.
  place(ui->Edit_Clientes, ui->ShapeClientes, ui->L_Clientes, 0);
  ui->DetalleClientes006->move(ui->DetalleClientes006->x(), cursor);
  place(ui->Edit_Documento, ui->ShapeDocumento, ui->L_Documento, 10);
  ui->ComboOperacion->setVisible(classifications);
  place(ui->ComboOperacion, ui->ShapeClasificacion, ui->L_Clasificacion, 0);
  place(ui->Edit_Origen, ui->ShapeOrigen, ui->L_Origen, 10);
  ui->DetalleUsuarios006->move(ui->DetalleUsuarios006->x(), cursor);
  place(ui->EditUsuario, ui->ShapeUsuario, ui->LEditUsuario, 10);
  ui->BInfoCentro_006->move(ui->BInfoCentro_006->x(), cursor);
  // The cost-centre row, when it shows, has its line to itself: the option
  // boxes below it start at its left edge and are as wide as the window.
  const bool centres = FConCentrosCosto && shell::AccountingInstalled();
  // Without cost centres the gap is 0 and the option boxes below take over this line.
  place(ui->Edit_CentroDeCosto, ui->ShapeCentroDeCosto, ui->LEdit_CentroDeCosto, centres ? 10 : 0);
  ui->CheckClasificacion->setVisible(classifications);
  if (classifications) place(ui->CheckClasificacion, nullptr, nullptr, 3);
  const bool taxes = shell::CommonSettings().Tax1Active || shell::DataSettings().ActivarImpuesto2;
  ui->CheckImpuestos->setVisible(taxes);
  if (taxes) place(ui->CheckImpuestos, nullptr, nullptr, 3);
  ui->CheckDestino->move(ui->CheckDestino->x(), cursor);
  ui->CheckMonedas->move(ui->CheckMonedas->x(), cursor + ui->CheckDestino->height() + 3);
  // height() is read after the possible resize above, which keeps the button 8 pixels from the
  // bottom edge.
  ui->B_Aceptar001->move(ui->B_Aceptar001->x(), height() - ui->B_Aceptar001->height() - 8);
  ui->L_Clientes->setText(ToQ(MenuTitleOf("Menu_Clientes", "C&lientes")));
  ui->CheckDestino->setText(ToQ("Activar el " + MenuTitleOf("Menu_Depositos", "&Depositos") +
                          " destino para las operaciones de " +
                          MenuTitleOf("TransferenciasOption", "&Transferencias")));
  const bool user = !shell::SessionUser().UserCode.empty();
  for (QWidget* w : {static_cast<QWidget*>(ui->EditUsuario), static_cast<QWidget*>(ui->LEditUsuario),
                     static_cast<QWidget*>(ui->DetalleUsuarios006)})
    w->setVisible(user);
  ui->ShapeUsuario->setVisible(user && flat);
  for (QFrame* shape : {ui->ShapeClientes, ui->ShapeDocumento, ui->ShapeOrigen}) shape->setVisible(flat);
  ui->ShapeClasificacion->setVisible(flat && classifications);
}

// LayOut comes first because the steps after it read what it hid or placed. FConCentrosCosto must
// be set before the first show, as LayOut reserves the cost-centre line just that once.
void TQuenzFiltroOperacionesForm::FormShow() {
  if (!FLaidOut) {
    FLaidOut = true;
    LayOut();
  }
  TEForm::FormShow();
  // isHidden tells whether a control itself was hidden, whereas isVisible would also be false
  // while its window is not yet on screen.
  ui->CheckDestino->setVisible(FConDestino && !ui->CheckTransferencias->isHidden());
  ui->CheckDestino->setEnabled(ui->CheckTransferencias->isChecked());
  const bool currencies = shell::SessionSettings().FlagMonedas;
  ui->CheckMonedas->setVisible(currencies && FConMoneda);
  // The currency box moves up into the destination box's place when that one is hidden, and
  // otherwise sits 3 pixels below it. This is redone at each show since FConDestino may have
  // changed.
  ui->CheckMonedas->move(ui->CheckMonedas->x(), ui->CheckDestino->isHidden()
                                                    ? ui->CheckDestino->y()
                                                    : ui->CheckDestino->y() + ui->CheckDestino->height() + 3);
  if (ui->ComboOperacion->isHidden()) {
    ui->L_Clasificacion->hide();
    ui->ShapeClasificacion->hide();
  }
  const std::string name = shell::SessionSettings().NameClasificacion.empty()
                               ? std::string("Clasificación")
                               : shell::SessionSettings().NameClasificacion;
  ui->L_Clasificacion->setText(ToQ(name));
  ui->CheckClasificacion->setText(ToQ("Activar " + shell::StripTrailingColon(name)));
  const bool accounting = shell::AccountingInstalled();
  const bool centres = FConCentrosCosto && accounting;
  for (QWidget* w : {static_cast<QWidget*>(ui->Edit_CentroDeCosto), static_cast<QWidget*>(ui->LEdit_CentroDeCosto),
                     static_cast<QWidget*>(ui->BInfoCentro_006)})
    w->setVisible(centres);
  ui->ShapeCentroDeCosto->setVisible(centres && shell::SessionSettings().MostrarSombras);
}

void TQuenzFiltroOperacionesForm::CheckTransferenciasClick() {
  ui->CheckDestino->setEnabled(ui->CheckTransferencias->isChecked());
}

// Group tags 1, 2 and 3 are inventory, purchases and sales; another tag does nothing. Hidden boxes
// are skipped, because a checked hidden box would still reach the report through FillChoices.
void TQuenzFiltroOperacionesForm::MarkGroup(int GroupTag, int ItemTag) {
  QGroupBox* group = GroupTag == 1   ? ui->GroupInventario
                     : GroupTag == 2 ? ui->GroupCompras
                     : GroupTag == 3 ? ui->GroupVentas
                                     : nullptr;
  if (!group) return;
  for (QCheckBox* box : group->findChildren<QCheckBox*>())
    if (!box->isHidden()) box->setChecked(ItemTag == 1);
  // setChecked does not emit clicked, so the destination box's enabling is brought up to date
  // here.
  CheckTransferenciasClick();
}

void TQuenzFiltroOperacionesForm::DetalleClientes006Click() {
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kClientsWindowClass, this);
  if (!made) return;
  made.Window->SetHideDetails(true);
  made.Window->OpenInquiry(true, "");
  const std::string key = made.Window->ChosenKey();
  // An empty key means no client was chosen, and the box keeps its earlier text.
  if (!key.empty()) ui->Edit_Clientes->setText(ToQ(key));
}

void TQuenzFiltroOperacionesForm::DetalleUsuarios006Click() {
  if (!shell::SistemaFiles()) return;
  // The box is emptied before the picker opens, so cancelling leaves no user filter.
  // FCodigoUsuario then keeps its old value, which FillChoices ignores while the box is empty.
  ui->EditUsuario->clear();
  const std::optional<TPickedUser> user = PickReportUser(this);
  if (!user) return;
  ui->EditUsuario->setText(ToQ(user->Nombre + " - " + user->Descripcion));
  FCodigoUsuario = user->Code;
}

// Unlike the user pick, cancelling here keeps the earlier cost centre. Code and text are replaced
// together.
void TQuenzFiltroOperacionesForm::BInfoCentro_006Click() {
  const std::optional<TPickedCentre> centre = PickCostCentre(this);
  if (!centre) return;
  FCodigoCentro = centre->Code;
  ui->Edit_CentroDeCosto->setText(ToQ(centre->Code + "-" + centre->Descripcion));
}

// Expects freshly made choices: ConClasificacion and ConUsuario are set to true when they apply
// but are not reset to false here.
void TQuenzFiltroOperacionesForm::FillChoices(TInventoryReportChoices& c) const {
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  auto shownChecked = [](const QCheckBox* b) { return b->isChecked() && !b->isHidden(); };
  c.Destino = shownChecked(ui->CheckDestino);
  c.ActivarClasificacion = shownChecked(ui->CheckClasificacion);
  c.Monedas = shownChecked(ui->CheckMonedas);
  c.Impuestos = shownChecked(ui->CheckImpuestos);
  const auto operations = OperationBoxes();
  for (std::size_t i = 0; i < operations.size(); ++i) c.Operaciones[i] = operations[i]->isChecked();
  const auto states = StateBoxes();
  for (std::size_t i = 0; i < states.size(); ++i) c.Estados[i] = states[i]->isChecked();
  c.Origen = text(ui->Edit_Origen);
  c.Documento = text(ui->Edit_Documento);
  c.CaptionClientes = ui->L_Clientes->text().toStdString();
  c.Clientes = text(ui->Edit_Clientes);
  // Three things are needed for the classification filter: the list is shown, its option box is
  // checked and an item is selected.
  if (!ui->ComboOperacion->isHidden() && ui->CheckClasificacion->isChecked() &&
      ui->ComboOperacion->currentIndex() >= 0) {
    c.ConClasificacion = true;
    c.ClasificacionTexto = ui->ComboOperacion->currentText().toStdString();
    c.ClasificacionCodigo = ClasificacionCodigo();
  }
  // The text decides whether there is a user filter. After Backspace the code is still held, but
  // the empty box keeps it out of the choices.
  if (!ui->EditUsuario->isHidden() && !ui->EditUsuario->text().isEmpty()) {
    c.ConUsuario = true;
    c.UsuarioTexto = text(ui->EditUsuario);
    c.UsuarioCodigo = FCodigoUsuario;
  }
  c.CentroTexto = text(ui->Edit_CentroDeCosto);
  c.CentroCodigo = FCodigoCentro;
}

// These two boxes show a description that matches a held code, so Backspace clears the whole text
// rather than one character. Returning true stops the key from reaching the box; other events go
// on to the base class.
bool TQuenzFiltroOperacionesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace &&
      (Watched == ui->EditUsuario || Watched == ui->Edit_CentroDeCosto)) {
    static_cast<QLineEdit*>(Watched)->clear();
    return true;
  }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzFiltroOperacionesForm.cpp"
