/*
 * Edits the additional payment methods or, under a nonzero load tag, the users marked for each
 * warehouse, on the pages of one window. FormCreate opens the tables and arms the load timer,
 * which fills the lists; their items point to nodes owned by FNodes. The buttons reach
 * B_Salir016Click, which chooses the step by the sender's tag. An entry goes from StartInclude or
 * StartModify through Validate to SaveInclude or SaveModify. User marks are rows of FUsersFlag,
 * read by LoadMarks and written by StoreMarks, and one users page serves both jobs.
 */
#include "app/config/ui/FormasPagoForm.h"

#include <QHeaderView>
#include <QTabBar>
#include <cmath>

#include "app/config/core/ReferenceTables.h"
#include "app/config/ui/FormBuilding.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/Format.h"
#include "app/config/ui/UiText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_Tk7FormasPagoForm.h"

namespace tarvel::config {
namespace {

using text::Q;

// Under this role column 0 holds a raw TNodoFormaPago pointer; the next role holds the upper-cased
// description. The placeholder row of an empty payment list has no pointer.
constexpr int kNodeRole = Qt::UserRole;


// Currency counts ten-thousandths: 12.5 becomes 125000, and FromCurrency turns that back into
// 12.5. Rounding to the nearest keeps a product that falls a hair below a whole number from losing
// a unit.
entry::Currency ToCurrency(double v) { return static_cast<entry::Currency>(std::llround(v * 10000.0)); }
double FromCurrency(entry::Currency c) { return static_cast<double>(c) / 10000.0; }

// Writes one character for each box in vector order, so that order is the stored format. With only
// CheckFacturas on, ChecksVentas gives "001000". Moving a box within its vector would change what
// existing records mean.
std::string FlagString(const std::vector<QCheckBox*>& boxes) {
  std::string s;
  for (QCheckBox* b : boxes) s += b->isChecked() ? '1' : '0';
  return s;
}

void ShowFlags(const std::vector<QCheckBox*>& boxes, const std::string& flags) {
  if (flags.size() != boxes.size()) return;  // another length leaves the boxes as they are
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(FlagOn(flags, i));
}

// The range of FUsersFlag rows of (Type, Code), deleted.
void DeleteFlags(TTarvelTable& flags, const std::string& Type, const std::string& Code) {
  // The range is given by type and code, while LoadMarks and StoreMarks look rows up by user, type
  // and code on this same table object. Both ways out therefore cancel the range and set the index
  // name again.
  flags.SetIndexName("FU_INDEXTIPO");
  flags.SetRange({data::TVariant(Type), data::TVariant(Code)}, {data::TVariant(Type), data::TVariant(Code)});
  try {
    // Each Delete shrinks the range, so the loop starts again at the first remaining row until
    // none is left.
    for (flags.First(); !flags.IsEmpty(); flags.First()) flags.Delete();
  } catch (...) {
    flags.CancelRange();
    flags.SetIndexName("");
    throw;
  }
  flags.CancelRange();
  flags.SetIndexName("");
}

}  // namespace

Tk7FormasPagoForm::Tk7FormasPagoForm(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::Tk7FormasPagoForm>()) {
  setObjectName(QStringLiteral("k7FormasPagoForm"));
  ui->setupUi(this);
  SetCaption(QStringLiteral("Formas de Pago Adicionales"));
  setFixedSize(640, 470);
  // Pages are changed by code only. Free tab clicks would get past the steps that load the marks
  // and retag the shared accept button.
  ui->MainPage->tabBar()->hide();

  // ---- the payment methods
  ui->ListaPagos->setColumnWidth(0, 320);
  ui->ListaPagos->setColumnWidth(1, 140);

  // ---- include and modify
  ui->RadioFactor->SetItemIndex(0);  // its items come with the form's texts

  // ---- users
  ui->ListaUsers->setColumnWidth(0, 220);
  ui->ListaUsers->setColumnWidth(1, 240);
  ui->ListaUsers->sortByColumn(0, Qt::AscendingOrder);
  // The one "&Aceptar" of the users and transactions pages.

  // ---- transactions
  ChecksCompras = {ui->CheckOrdenesCompra, ui->CheckOrdenesServicio, ui->CheckCompras, ui->CheckNotasProveedor,
                   ui->CheckDevolucionCompras};
  // The purchase and sales vectors run parallel to purchaseItems and salesItems in
  // ArrangeTransactionBoxes, where box i takes its caption and visibility from item i.
  ChecksVentas = {ui->CheckPresupuestos, ui->CheckPedidos,      ui->CheckFacturas,
                  ui->CheckDevoluciones, ui->CheckNotasEntrega, ui->CheckApartados};
  ChecksCuentas = {ui->CheckCxC, ui->CheckCxP};
  // Kept before ArrangeTransactionBoxes moves the groups, so every show lays them out from the
  // same starting point.
  FPurchasesLeft = ui->GroupCompras->x();

  // ---- warehouses
  ui->ListaDepositos->setColumnWidth(0, 480);
  for (QTreeWidget* l : {ui->ListaPagos, ui->ListaUsers, ui->ListaDepositos}) l->header()->setSectionsMovable(false);

  // ---- status bar and meter
  ui->StatusBar1->AddPanel(400);
  ui->StatusBar1->AddPanel(240);

  // ---- the popup of the groups and the users list
  MenuAll = new QMenu(this);
  MenuAll->setObjectName(QStringLiteral("MenuAll"));
  MarcarTodas1 = MenuAll->addAction(QStringLiteral("Marcar Todas"));
  MarcarTodas1->setObjectName(QStringLiteral("MarcarTodas1"));
  DesmarcarTodas1 = MenuAll->addAction(QStringLiteral("Desmarcar Todas"));
  DesmarcarTodas1->setObjectName(QStringLiteral("DesmarcarTodas1"));
  MarcarxGrupo1 = MenuAll->addMenu(QStringLiteral("Marcar x Grupo"));
  MarcarxGrupo1->setObjectName(QStringLiteral("MarcarxGrupo1"));
  MarcarxGrupo1->setEnabled(false);
  // The tag is read when the entry is clicked, so it is that of the control on which PopupOn last
  // opened the menu.
  connect(MarcarTodas1, &QAction::triggered, this, [this] { MarcarTodas1Click(FPopupTag, true); });
  connect(DesmarcarTodas1, &QAction::triggered, this, [this] { MarcarTodas1Click(FPopupTag, false); });
  for (QWidget* w : std::initializer_list<QWidget*>{ui->GroupCompras, ui->GroupVentas, ui->GroupOtras, ui->ListaUsers}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) { PopupOn(w, at); });
  }

  // ---- wiring
  for (QPushButton* b : {ui->B_Incluir, ui->B_Modificar, ui->B_Borrar, ui->B_Salir016, ui->B_Aceptar, ui->B_Usuarios, ui->B_Transacciones,
                         ui->B_Cancelar, ui->B_Acepta001, ui->B_UsuariosDeposito, ui->B_SalirDeposito})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { B_Salir016Click(b); }); });
  connect(ui->ListaPagos, &QTreeWidget::itemSelectionChanged, this, [this] { ListaPagosClick(); });
  connect(ui->ListaDepositos, &QTreeWidget::itemSelectionChanged, this, [this] { ListaDepositosClick(); });
  connect(ui->ComboOrigen, &QComboBox::currentIndexChanged, this, [this] { ComboOrigenChange(); });
  connect(ui->DbComboBanco, &QComboBox::currentIndexChanged, this, [this] { ComboOrigenChange(); });
  connect(ui->ComboModo, &QComboBox::currentIndexChanged, this, [this] { ComboModoChange(); });
  connect(ui->CheckUsuarios, &QCheckBox::toggled, this, [this] { CheckUsuariosClick(); });
  connect(ui->CheckTransacciones, &QCheckBox::toggled, this, [this] { CheckTransaccionesClick(); });
  connect(ui->ListaUsers, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    // The check marks are in column 0. Changes made while the code itself fills or resets the list
    // do not count as the user's.
    if (column == 0 && !FSyncingMarks) FMarksChanged = true;
  });
  // Called once by hand because currentIndexChanged is not emitted for the index the combo already
  // has, and GroupMoneda must match it from the start.
  ComboOrigenChange();

  TimerLoad = OneShotTimer(this, 50, [this] { TimerLoadTimer(); });
}

void Tk7FormasPagoForm::FormCreate() {
  TEForm::FormCreate();
  shell::SistemaFiles()->SistemaOpenFiles();
  ui->MainPage->setCurrentWidget(ui->TabPagos);
  // Loading waits for the timer, which gives the opener time to call SetLoadTag after the form has
  // been created.
  TimerLoad->SetEnabled(true);
}

// Defined here, where the generated form header makes the type owned by ui complete, as its
// unique_ptr needs for deletion.
Tk7FormasPagoForm::~Tk7FormasPagoForm() = default;

// TimerLoadTimer reads the tag when the timer fires, so it must be set before then. 0 loads
// payment methods, currencies and banks; any other value loads the warehouses and shows their
// page.
void Tk7FormasPagoForm::SetLoadTag(int Tag) {
  FLoadTag = Tag;
  ui::SetTag(TimerLoad, Tag);
}

// Gives null both for a null item, such as the current item of a list without one, and for an item
// that carries no node. Callers use this as their test for a usable selection.
TNodoFormaPago* Tk7FormasPagoForm::NodeOf(const QTreeWidgetItem* item) {
  return item ? static_cast<TNodoFormaPago*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

// FNodes takes ownership and the item keeps a plain pointer, so deleting an item leaves its node
// alive. The data is set before the item joins the list, so handlers set off by the insertion
// already find the node.
QTreeWidgetItem* Tk7FormasPagoForm::AddNode(QTreeWidget* list, std::unique_ptr<TNodoFormaPago> node,
                                            const QString& text) {
  auto* item = new QTreeWidgetItem;
  item->setData(0, kNodeRole, QVariant::fromValue<void*>(node.get()));
  item->setData(0, Qt::UserRole + 1, text);  // the item text: the upper-cased description
  FNodes.push_back(std::move(node));
  list->addTopLevelItem(item);
  return item;
}

void Tk7FormasPagoForm::FormShow() {
  TEForm::FormShow();
  ArrangeTransactionBoxes();
  // The local factor in its own four decimals (the base form's show gave
  // every number entry the program's amount decimals).
  const entry::Currency factor = ui->EditFactorLocal->InitText();
  ui->EditFactorLocal->SetDecimales(4);
  ui->EditFactorLocal->SetInitText(factor);
}

// SistemaCloseFiles pairs with the SistemaOpenFiles of FormCreate. Resetting FWarehousesOpened
// keeps a second close from closing the warehouse table again.
void Tk7FormasPagoForm::FormClose(ui::TCloseAction& action) {
  TEForm::FormClose(action);
  shell::SistemaFiles()->SistemaCloseFiles();
  if (FWarehousesOpened) shell::InventarioFiles()->FDP_DEPOSITO->Close();
  FWarehousesOpened = false;
}

// Makes the transaction groups mirror the program's menu. Boxes whose menu item is absent or
// invisible are hidden, the others take the item's caption and close up the gaps. Without a menu
// module the designed layout stays.
void Tk7FormasPagoForm::ArrangeTransactionBoxes() {
  shell::TMenuDataModule* menus = shell::MenuDataModule();
  if (!menus) return;
  auto caption = [](const shell::TMenuItem& item) {
    return Q(shell::MenuCaptionToTitle(item.Caption(), false, U'&'));
  };
  if (shell::TMenuItem* m = menus->FindComponent("MainMenu_Compras")) ui->GroupCompras->setTitle(caption(*m).trimmed());
  if (shell::TMenuItem* m = menus->FindComponent("MainMenu_Ventas")) ui->GroupVentas->setTitle(caption(*m).trimmed());
  const char* const purchaseItems[] = {"Menu_OrdenesCompra", "Menu_OrdenServicio", "Menu_Compras",
                                       "Menu_NotasProveedor", "Menu_Devolucion_Compras"};
  const char* const salesItems[] = {"Menu_Presupuestos", "Menu_Pedidos", "Menu_Facturas", "Menu_Devoluciones",
                                    "Menu_NotasdeEntrega", "Menu_Apartados"};
  auto arrange = [&](std::vector<QCheckBox*>& boxes, const char* const* items) {
    // Only shown boxes advance top. With boxes 20 high they land at 22, 47 and 72, and a hidden
    // one leaves no gap.
    int top = 22;
    bool any = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      shell::TMenuItem* item = menus->FindComponent(items[i]);
      if (item && item->Visible()) {
        boxes[i]->setText(caption(*item));
        boxes[i]->move(boxes[i]->x(), top);
        boxes[i]->setVisible(true);
        top += boxes[i]->height() + 5;
        any = true;
      } else {
        // A hidden box stays in its vector, so the other boxes keep their positions in the flag
        // string.
        boxes[i]->setVisible(false);
        boxes[i]->setChecked(false);
      }
    }
    return any;
  };
  const bool purchases = arrange(ChecksCompras, purchaseItems);
  const bool sales = arrange(ChecksVentas, salesItems);
  // When the purchases group is hidden, the sales group takes its place. Otherwise it follows 5
  // pixels after it: a left edge of 10 and a width of 200 put sales at 215.
  int left = FPurchasesLeft;
  for (auto [group, visible] : {std::pair{ui->GroupCompras, purchases}, std::pair{ui->GroupVentas, sales}}) {
    group->setVisible(visible);
    if (!visible) continue;
    group->move(left, group->y());
    left += group->width() + 5;
  }
}

// Whole percent, rounded down: 3 of 8 gives 37. A total of 0 shows 0 instead of dividing by it.
// The loading methods hide the meter again when they finish.
void Tk7FormasPagoForm::Meter(int done, int total) {
  ui->k7Meter->setVisible(true);
  ui->k7Meter->setValue(total > 0 ? done * 100 / total : 0);
}

void Tk7FormasPagoForm::TimerLoadTimer() {
  if (FLoadTag == 0) {
    LoadPayments();
    LoadCurrencies();
    LoadBanks();
  } else {
    LoadWarehouses();
    ui->MainPage->setCurrentWidget(ui->TabDepositos);
  }
}

// Copies the table's current record, so the caller must have placed the cursor: LoadPayments by
// walking the table, SaveModify by FindKey, SaveInclude by the Post just made.
void Tk7FormasPagoForm::ReadNode(TNodoFormaPago& n) {
  TTarvelTable* t = shell::SistemaFiles()->F_FormasPago;
  auto str = [t](const char* f) { return t->FieldByName(f)->AsString(); };
  auto flag = [t](const char* f) { return t->FieldByName(f)->AsBoolean(); };
  n.Code = t->FieldByName("PG_CODE")->AsInteger();
  n.Origin = t->FieldByName("PG_ORIGENPAGO")->AsInteger();
  n.Description = str("PG_DESCRIPCION");
  n.Maximum = t->FieldByName("PG_MAXIMO")->AsFloat();
  n.Minimum = t->FieldByName("PG_MINIMO")->AsFloat();
  n.Unique = flag("PG_UNICO");
  n.AllUsers = flag("PG_USUARIO");
  n.PointOfSale = flag("PG_PUNTOVENTA");
  n.AllTransactions = flag("PG_TRANSACCIONES");
  n.AuthorizationKey = flag("PG_CLAVEAUTORIZA");
  n.Sales = str("PG_STRINGVENTAS");
  n.Purchases = str("PG_STRINGCOMPRAS");
  n.Accounts = str("PG_STRINGCUENTAS");
  n.Currency = str("PG_MONEDA");
  n.FactorType = t->FieldByName("PG_MONEDATIPO")->AsInteger();
  n.LocalFactor = t->FieldByName("PG_MONEDAFACTOR")->AsFloat();
  n.Mode = static_cast<std::int16_t>(t->FieldByName("PG_MONEDAMODO")->AsInteger());
  n.DestinationAccount = str("PG_BANCODESTINO");
}

// The code is padded to three digits, so code 7 with the description Cheque shows as "007-Cheque".
// It also renews the upper-cased text, which keeps the item right after a change.
void Tk7FormasPagoForm::ShowPayment(QTreeWidgetItem* item, const TNodoFormaPago& n) {
  const int decimals = shell::CommonSettings().DefaultAmountDecimals;
  char code[16];
  std::snprintf(code, sizeof code, "%3.3d", n.Code);
  item->setText(0, QString::fromLatin1(code) + "-" + Q(n.Description));
  item->setText(1, Q(ListAmountText(n.Minimum, decimals)));
  item->setText(2, Q(ListAmountText(n.Maximum, decimals)));
  item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  item->setData(0, Qt::UserRole + 1, Q(n.Description).toUpper());
}

void Tk7FormasPagoForm::LoadPayments() {
  TTarvelTable* t = shell::SistemaFiles()->F_FormasPago;
  Meter(0, 1);
  t->Refresh();
  const int total = t->RecordCount();
  int done = 0;
  ui->ListaPagos->clear();
  for (t->First(); !t->Eof(); t->Next()) {
    auto node = std::make_unique<TNodoFormaPago>();
    ReadNode(*node);
    // This reference stays valid after node is moved into FNodes, because the move passes on the
    // pointer and not the object.
    TNodoFormaPago& n = *node;
    QTreeWidgetItem* item = AddNode(ui->ListaPagos, std::move(node), Q(n.Description).toUpper());
    ShowPayment(item, n);
    Meter(++done, total);
  }
  ui->k7Meter->setVisible(false);
  // Called even when no record was read: it then puts in the placeholder row and disables the list
  // and its buttons.
  ListaPagosClick();
  ui->ListaPagos->setFocus();
}

// Fills the combo and FCurrencyCodes in step, so that index i of one belongs to index i of the
// other. StartModify, Validate and StoreFields all depend on this.
void Tk7FormasPagoForm::LoadCurrencies() {
  shell::TBancosFiles* banks = shell::BancosFiles();
  banks->BancosOpenFiles();
  ui->DbMonedas->clear();
  FCurrencyCodes.clear();
  TTarvelTable* t = banks->FM_MONEDAS;
  const std::string defaultCurrency = shell::SessionSettings().MonedaDefecto;
  for (t->First(); !t->Eof(); t->Next()) {
    const std::string code = t->FieldByName("FM_CODE")->AsString();
    // The default currency is left out of both lists, so the indexes still agree. If it is the
    // only currency, the combo ends up empty and disabled.
    if (code == defaultCurrency) continue;
    ui->DbMonedas->addItem(Q(t->FieldByName("FM_DESCRIPCION")->AsString() + " (" +
                         t->FieldByName("FM_SIMBOLO")->AsString() + " )"));
    FCurrencyCodes.push_back(code);
  }
  ui->DbMonedas->setEnabled(ui->DbMonedas->count() > 0);
  if (ui->DbMonedas->count() > 0) ui->DbMonedas->setCurrentIndex(0);
  banks->BancosCloseFiles();
}

void Tk7FormasPagoForm::LoadBanks() {
  shell::TBancosFiles* banks = shell::BancosFiles();
  banks->BancosOpenFiles();
  TTarvelTable* t = banks->FB_BANCO;
  for (t->First(); !t->Eof(); t->Next()) {
    const std::string account = t->FieldByName("FB_NOCUENTA")->AsString();
    // The item's data is the bank node: account number and currency.
    ui->DbComboBanco->addItem(Q(account + "-" + t->FieldByName("FB_DESCRIPCION")->AsString()),
                          QStringList{Q(account), Q(t->FieldByName("FB_MONEDA")->AsString())});
  }
  // Validate takes index 0 to mean that no account was chosen, and StartModify falls back to it
  // when the stored account is not in the list.
  ui->DbComboBanco->setCurrentIndex(0);
  banks->BancosCloseFiles();
}

void Tk7FormasPagoForm::LoadWarehouses() {
  // The warehouses are the one inventory table this window reads: opened
  // here (mode 1 only), closed on close unless another window had it open.
  TTarvelTable* t = shell::InventarioFiles()->FDP_DEPOSITO;
  if (!t->Active()) {
    shell::OpenDataTable(t, "Sdepositos");
    FWarehousesOpened = true;
  }
  Meter(0, 1);
  t->Refresh();
  const int total = t->RecordCount();
  int done = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    auto node = std::make_unique<TNodoFormaPago>();
    // Warehouses reuse the payment method's node: the key goes into WarehouseCode, Code is not
    // set, and Unique carries FDP_STATUS, shown as "Si" or "No".
    node->WarehouseCode = t->FieldByName("FDP_CODIGO")->AsString();
    node->Description = t->FieldByName("FDP_DESCRIPCION")->AsString();
    node->Unique = t->FieldByName("FDP_STATUS")->AsBoolean();
    const TNodoFormaPago& n = *node;
    QTreeWidgetItem* item = AddNode(ui->ListaDepositos, std::move(node), Q(n.Description).toUpper());
    item->setText(0, Q(n.Description));
    item->setText(1, n.Unique ? QStringLiteral("Si") : QStringLiteral("No"));
    Meter(++done, total);
  }
  ui->k7Meter->setVisible(false);
  ListaDepositosClick();
}

// Reads the users once for the life of the window; later calls only set the state of the group
// submenu again, which the transactions page turns off. LoadMarks relies on this call to have
// items to mark.
void Tk7FormasPagoForm::LoadUsers() {
  if (FUsersLoaded) {
    MarcarxGrupo1->setEnabled(!MarcarxGrupo1->actions().isEmpty());
    return;
  }
  FUsersLoaded = true;
  TTarvelTable* t = shell::SistemaFiles()->F_USUARIOS;
  Meter(0, 1);
  t->Refresh();
  const int total = t->RecordCount();
  int done = 0;
  QStringList groups;
  // Setting check states emits itemChanged, which would otherwise set FMarksChanged although the
  // user has touched nothing. Sorting is off meanwhile, so items do not move while their columns
  // are being filled.
  FSyncingMarks = true;
  ui->ListaUsers->setSortingEnabled(false);
  for (t->First(); !t->Eof(); t->Next()) {
    auto node = std::make_unique<TNodoFormaPago>();
    node->Code = t->FieldByName("Code")->AsInteger();
    node->Description = t->FieldByName("Nombre")->AsString();
    // User nodes borrow two payment fields: Sales holds the user's description and Purchases the
    // user's group, which MarcarGrupo compares.
    node->Sales = t->FieldByName("Descripcion")->AsString();
    node->Purchases = t->FieldByName("Grupo")->AsString();
    const TNodoFormaPago& n = *node;
    QTreeWidgetItem* item = AddNode(ui->ListaUsers, std::move(node), Q(n.Description).toUpper());
    item->setText(0, Q(n.Description));
    item->setText(1, Q(n.Sales));
    item->setText(2, Q(n.Purchases));
    item->setCheckState(0, Qt::Unchecked);
    // Groups are gathered in upper case, so "Ventas" and "VENTAS" give one menu entry. Blank
    // groups get none.
    const QString group = Q(n.Purchases).toUpper();
    if (!group.trimmed().isEmpty() && !groups.contains(group)) groups << group;
    Meter(++done, total);
  }
  ui->ListaUsers->setSortingEnabled(true);
  FSyncingMarks = false;
  ui->k7Meter->setVisible(false);
  for (const QString& g : groups) {
    QAction* a = MarcarxGrupo1->addAction(g);
    connect(a, &QAction::triggered, this, [this, a] { MarcarGrupo(a->text()); });
  }
  MarcarxGrupo1->setEnabled(!groups.isEmpty());
  ui->LabelCount->setText(QString::number(ui->ListaUsers->topLevelItemCount()) + QStringLiteral(" Registro(s)"));
}

// Checks exactly the users who have a row for this type and code. The same list serves payment
// methods and warehouses, so it must be loaded again whenever the subject changes; marks of the
// previous one are overwritten in both directions.
void Tk7FormasPagoForm::LoadMarks(const std::string& Type, const std::string& Code) {
  LoadUsers();
  TTarvelTable* flags = shell::SistemaFiles()->FUsersFlag;
  flags->Refresh();
  FSyncingMarks = true;
  for (int i = 0; i < ui->ListaUsers->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ui->ListaUsers->topLevelItem(i);
    // The key values go in the order user, type, code, the same as in StoreMarks.
    const bool marked = flags->FindKey(
        {data::TVariant(std::to_string(NodeOf(item)->Code)), data::TVariant(Type), data::TVariant(Code)});
    item->setCheckState(0, marked ? Qt::Checked : Qt::Unchecked);
  }
  FSyncingMarks = false;
  // From here on FMarksChanged tells whether the user has changed anything since loading, which
  // decides whether the warehouse's marks are stored.
  FMarksChanged = false;
}

// Compares each user's mark with the table and writes only the differences, so users already
// marked get no duplicate row. Without WithDeletion, rows of unmarked users stay; SaveInclude
// works that way, while changes to existing methods and warehouses pass true.
void Tk7FormasPagoForm::StoreMarks(const std::string& Type, const std::string& Code, bool WithDeletion) {
  TTarvelTable* flags = shell::SistemaFiles()->FUsersFlag;
  for (int i = 0; i < ui->ListaUsers->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ui->ListaUsers->topLevelItem(i);
    const std::string user = std::to_string(NodeOf(item)->Code);
    const bool exists = flags->FindKey({data::TVariant(user), data::TVariant(Type), data::TVariant(Code)});
    if (item->checkState(0) == Qt::Checked && !exists) {
      flags->Insert();
      flags->FieldByName("FU_CODEUSER")->SetAsString(user);
      flags->FieldByName("FU_TIPO")->SetAsString(Type);
      flags->FieldByName("FU_CODE")->SetAsString(Code);
      flags->Post();
    } else if (WithDeletion && item->checkState(0) != Qt::Checked && exists) {
      // The FindKey above left the cursor on this user's row, so Delete removes that one.
      flags->Delete();
    }
  }
}

// The users and transactions pages share one accept button. It moves to the page being shown, and
// its new tag tells B_Salir016Click where it leads: 21 back to the entry page, 33 to storing a
// warehouse's marks. Qt hides a widget when its parent changes, hence the show.
void Tk7FormasPagoForm::MoveAccept(ui::TTabSheet* page, int tag) {
  ui->B_Acepta001->setParent(page);
  ui::SetTag(ui->B_Acepta001, tag);
  ui->B_Acepta001->show();
  ui->MainPage->setCurrentWidget(page);
}

// Prepares an empty entry and marks the mode as 1. It also runs after each successful SaveInclude,
// so several methods can be entered in a row.
void Tk7FormasPagoForm::StartInclude() {
  FEditMode = 1;
  ui->EditDescripcion->setEnabled(true);
  ui->EditDescripcion->clear();
  ui->EditMinimo->SetInitText(0);
  ui->EditMaximo->SetInitText(0);
  ui->CheckUnico->setChecked(false);
  ui->CheckUsuarios->setChecked(true);
  ui->CheckPuntoVenta->setChecked(true);
  ui->CheckTransacciones->setChecked(true);
  ui->CheckClave->setChecked(false);
  // The buttons are set directly as well as through the check boxes, because toggled is not
  // emitted when a box was already checked.
  ui->B_Usuarios->setEnabled(false);
  ui->B_Transacciones->setEnabled(false);
  ui->ComboOrigen->setCurrentIndex(static_cast<int>(TPaymentOrigin::Libre));
  if (ui->DbMonedas->isEnabled()) {
    ui->DbMonedas->setCurrentIndex(0);
    ui->EditFactorLocal->SetInitText(0);
    ui->RadioFactor->SetItemIndex(0);
    ui->ComboModo->setCurrentIndex(0);
  }
  // Clears what an earlier method or entry left checked in the shared users list, without counting
  // it as a change by the user.
  FSyncingMarks = true;
  for (int i = 0; i < ui->ListaUsers->topLevelItemCount(); ++i) ui->ListaUsers->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  FSyncingMarks = false;
  ui->MainPage->setCurrentWidget(ui->TabIncluir);
  ui->EditDescripcion->setFocus();
}

// Fills the entry page from the selected node and marks the mode as 2. FCurrentNode stays set for
// SaveModify. The description cannot be edited in this mode, so the focus goes to the minimum.
void Tk7FormasPagoForm::StartModify() {
  FCurrentNode = NodeOf(ui->ListaPagos->currentItem());
  if (!FCurrentNode) return;
  const TNodoFormaPago& n = *FCurrentNode;
  FEditMode = 2;
  ui->EditDescripcion->setEnabled(false);
  ui->EditDescripcion->setText(Q(n.Description));
  ui->EditMinimo->SetInitText(ToCurrency(n.Minimum));
  ui->EditMaximo->SetInitText(ToCurrency(n.Maximum));
  // A stored origin outside the combo's items shows as the first one. With 4 items, 3 is kept
  // while 4 and -1 both become 0.
  ui->ComboOrigen->setCurrentIndex(n.Origin >= 0 && n.Origin < ui->ComboOrigen->count() ? n.Origin : 0);
  int bank = 0;
  // Starts at 1 because 0 is the result when no account matches.
  for (int i = 1; i < ui->DbComboBanco->count(); ++i)
    if (ui->DbComboBanco->itemData(i).toStringList().value(0) == Q(n.DestinationAccount)) bank = i;
  ui->DbComboBanco->setCurrentIndex(bank);
  ShowFlags(ChecksVentas, n.Sales);
  ShowFlags(ChecksCompras, n.Purchases);
  ShowFlags(ChecksCuentas, n.Accounts);
  ui->CheckUnico->setChecked(n.Unique);
  ui->CheckUsuarios->setChecked(n.AllUsers);
  ui->CheckPuntoVenta->setChecked(n.PointOfSale);
  ui->CheckTransacciones->setChecked(n.AllTransactions);
  ui->CheckClave->setChecked(n.AuthorizationKey);
  // Called directly because setChecked emits toggled only on a change: the page buttons would
  // otherwise keep a state that does not belong to this method.
  CheckUsuariosClick();
  CheckTransaccionesClick();
  // Must follow the setting of ComboOrigen, whose change handler enables GroupMoneda only for the
  // Monedas origin.
  if (ui->GroupMoneda->isEnabled() && !n.Currency.empty()) {
    for (std::size_t i = 0; i < FCurrencyCodes.size(); ++i)
      if (FCurrencyCodes[i] == n.Currency) ui->DbMonedas->setCurrentIndex(static_cast<int>(i));
    ui->EditFactorLocal->SetInitText(ToCurrency(n.LocalFactor));
    ui->RadioFactor->SetItemIndex(n.FactorType);
    ui->ComboModo->setCurrentIndex(n.Mode >= 0 && n.Mode < ui->ComboModo->count() ? n.Mode : 0);
  }
  ui->MainPage->setCurrentWidget(ui->TabIncluir);
  // Loaded even when all users are allowed, so the marks are ready if CheckUsuarios is cleared
  // before saving.
  LoadMarks(kFlagPaymentMethodUser, std::to_string(n.Code));
  ui->EditMinimo->setFocus();
}

// Gathers the controls into a TPaymentMethodEntry and leaves the rules to PaymentMethodError,
// whose empty text means valid. On an error it shows the text and returns false, and the caller
// stops before touching the table.
bool Tk7FormasPagoForm::Validate() {
  TPaymentMethodEntry e;
  e.Description = text::Str(ui->EditDescripcion->text());
  e.Minimum = FromCurrency(ui->EditMinimo->InitText());
  e.Maximum = FromCurrency(ui->EditMaximo->InitText());
  e.AccountChosen = ui->DbComboBanco->currentIndex() > 0;
  e.CurrencyActive = ui->GroupMoneda->isEnabled() && ui->DbMonedas->isEnabled();
  const int currency = ui->DbMonedas->currentIndex();
  if (currency >= 0 && currency < static_cast<int>(FCurrencyCodes.size())) e.Currency = FCurrencyCodes[currency];
  // The second entry of the bank's item data is its currency. An item without data gives an empty
  // string, as value() returns a default for a missing index.
  e.AccountCurrency = text::Str(ui->DbComboBanco->currentData().toStringList().value(1));
  const std::string error = PaymentMethodError(e);
  if (error.empty()) return true;
  ui::MessageDlg(error, ui::TMsgDlgType::mtWarning, ui::mbOK);
  return false;
}

// Writes the controls into the record, which the caller must already have put into insert or edit
// state and has to post afterwards. PG_CODE is not among the fields written.
void Tk7FormasPagoForm::StoreFields() {
  TTarvelTable* t = shell::SistemaFiles()->F_FormasPago;
  auto set = [t](const char* f, const std::string& v) { t->FieldByName(f)->SetAsString(v); };
  auto flag = [t](const char* f, QCheckBox* c) { t->FieldByName(f)->SetAsBoolean(c->isChecked()); };
  t->FieldByName("PG_ORIGENPAGO")->SetAsInteger(ui->ComboOrigen->currentIndex());
  set("PG_DESCRIPCION", text::Str(ui->EditDescripcion->text()));
  t->FieldByName("PG_MINIMO")->SetAsFloat(FromCurrency(ui->EditMinimo->InitText()));
  t->FieldByName("PG_MAXIMO")->SetAsFloat(FromCurrency(ui->EditMaximo->InitText()));
  flag("PG_UNICO", ui->CheckUnico);
  flag("PG_USUARIO", ui->CheckUsuarios);
  flag("PG_PUNTOVENTA", ui->CheckPuntoVenta);
  flag("PG_TRANSACCIONES", ui->CheckTransacciones);
  flag("PG_CLAVEAUTORIZA", ui->CheckClave);
  set("PG_STRINGVENTAS", FlagString(ChecksVentas));
  set("PG_STRINGCOMPRAS", FlagString(ChecksCompras));
  set("PG_STRINGCUENTAS", FlagString(ChecksCuentas));
  // The currency fields are written only while the currency group can be used. The index check
  // guards the access to FCurrencyCodes, since an empty combo has index -1.
  if (ui->GroupMoneda->isEnabled() && ui->DbMonedas->isEnabled() && ui->DbMonedas->currentIndex() >= 0) {
    set("PG_MONEDA", FCurrencyCodes[ui->DbMonedas->currentIndex()]);
    t->FieldByName("PG_MONEDATIPO")->SetAsInteger(ui->RadioFactor->ItemIndex());
    t->FieldByName("PG_MONEDAFACTOR")->SetAsFloat(FromCurrency(ui->EditFactorLocal->InitText()));
    t->FieldByName("PG_MONEDAMODO")->SetAsInteger(ui->ComboModo->currentIndex());
  }
  set("PG_BANCODESTINO", text::Str(ui->DbComboBanco->currentData().toStringList().value(0)));
}

void Tk7FormasPagoForm::SaveInclude() {
  TTarvelTable* t = shell::SistemaFiles()->F_FormasPago;
  try {
    t->Insert();
    StoreFields();
    t->Post();
    auto node = std::make_unique<TNodoFormaPago>();
    // The code is read back from the posted record because StoreFields does not set it. StoreMarks
    // needs it as the key, so the marks can only follow the Post.
    ReadNode(*node);
    if (!ui->CheckUsuarios->isChecked()) StoreMarks(kFlagPaymentMethodUser, std::to_string(node->Code), false);
    TNodoFormaPago& n = *node;
    QTreeWidgetItem* item = AddNode(ui->ListaPagos, std::move(node), Q(n.Description).toUpper());
    ShowPayment(item, n);
    ListaPagosClick();
  } catch (...) {
    // Cancel applies only while the insert is still open; a failure in StoreMarks comes after the
    // Post. The rethrow skips StartInclude, so the typed entry stays on the page.
    if (t->State() == data::TDataSetState::dsInsert) t->Cancel();
    ui::MessageDlg(std::string("El registro no puede ser incluido."), ui::TMsgDlgType::mtError, ui::mbOK);
    throw;
  }
  StartInclude();
}

void Tk7FormasPagoForm::SaveModify() {
  if (!FCurrentNode) return;
  TTarvelTable* t = shell::SistemaFiles()->F_FormasPago;
  try {
    // The table is shared and its cursor may be anywhere, so the record is found again by code. If
    // it no longer exists, nothing is written and the page stays open.
    if (!t->FindKey({data::TVariant(FCurrentNode->Code)})) return;
    t->Edit();
    StoreFields();
    t->Post();
    if (!ui->CheckUsuarios->isChecked()) StoreMarks(kFlagPaymentMethodUser, std::to_string(FCurrentNode->Code), true);
    // Refreshes the same node in place, so the pointer in the list item stays good and only the
    // shown texts need renewing below.
    ReadNode(*FCurrentNode);
  } catch (const std::exception&) {
    if (t->State() == data::TDataSetState::dsEdit) t->Cancel();
    ui::MessageDlg(std::string("El registro no puede ser Modificado."), ui::TMsgDlgType::mtError, ui::mbOK);
    // Unlike SaveInclude this ends the error here. The entry page stays open with the typed
    // values.
    return;
  }
  for (int i = 0; i < ui->ListaPagos->topLevelItemCount(); ++i)
    if (NodeOf(ui->ListaPagos->topLevelItem(i)) == FCurrentNode) ShowPayment(ui->ListaPagos->topLevelItem(i), *FCurrentNode);
  ui->MainPage->setCurrentWidget(ui->TabPagos);
}

// Asks first, then removes the dependent FUsersFlag rows before the payment record, so a failure
// part way does not leave flags pointing to a deleted method.
void Tk7FormasPagoForm::DeleteMethod() {
  QTreeWidgetItem* item = ui->ListaPagos->currentItem();
  TNodoFormaPago* node = NodeOf(item);
  if (!node) return;
  if (ui::MessageDlg("Eliminar " + node->Description + " ? ", ui::TMsgDlgType::mtConfirmation,
                     ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  shell::TSistemaFiles* files = shell::SistemaFiles();
  files->F_FormasPago->Refresh();
  const std::string code = std::to_string(node->Code);
  DeleteFlags(*files->FUsersFlag, kFlagPaymentMethodUser, code);
  // The clients' exclusions of this method go with it.
  DeleteFlags(*files->FUsersFlag, kFlagClientExclusion, ClientExclusionCode(node->Code));
  if (files->F_FormasPago->FindKey({data::TVariant(node->Code)})) files->F_FormasPago->Delete();
  // Deleting the item also takes it out of the list. Its node stays in FNodes, and ListaPagosClick
  // then adds the placeholder if that was the last row.
  delete item;
  ListaPagosClick();
}

// One handler for all buttons, switched by tag. Tags 0 to 2 act on the method list, 10 to 13
// belong to the entry page, and 31 to 33 to the warehouses. Tag 10 saves by FEditMode only when
// Validate agrees.
void Tk7FormasPagoForm::B_Salir016Click(QPushButton* sender) {
  switch (ui::TagOf(sender)) {
    case 0: StartInclude(); break;
    case 1: StartModify(); break;
    case 2: DeleteMethod(); break;
    case 10:
      if (!Validate()) return;
      if (FEditMode == 1) SaveInclude();
      else if (FEditMode == 2) SaveModify();
      break;
    case 11:
      MoveAccept(ui->TabUsuarios, 21);
      LoadUsers();
      ui->LabelMsg->setVisible(false);
      break;
    case 12:
      MoveAccept(ui->TabTransacciones, 21);
      MarcarxGrupo1->setEnabled(false);
      break;
    case 13: ui->MainPage->setCurrentWidget(ui->TabPagos); break;
    // Only returns to the entry page. The marks and boxes chosen stay in the controls and are
    // written when tag 10 saves the method.
    case 21: ui->MainPage->setCurrentWidget(ui->TabIncluir); break;
    case 31: {
      TNodoFormaPago* warehouse = NodeOf(ui->ListaDepositos->currentItem());
      if (!warehouse) return;
      MoveAccept(ui->TabUsuarios, 33);
      ui->LabelMsg->setVisible(true);
      LoadMarks(kFlagWarehouseExcluded, warehouse->WarehouseCode);
      break;
    }
    case 32:
    case 50: Close(); break;
    case 33: {
      TNodoFormaPago* warehouse = NodeOf(ui->ListaDepositos->currentItem());
      // Stores only if something changed since LoadMarks. The warehouse is taken from the list's
      // current item, the same one tag 31 loaded the marks for.
      if (FMarksChanged && warehouse) StoreMarks(kFlagWarehouseExcluded, warehouse->WarehouseCode, true);
      FMarksChanged = false;
      ui->MainPage->setCurrentWidget(ui->TabDepositos);
      break;
    }
    default: break;
  }
}

// Keeps the payment list and its buttons consistent after a load, an insertion, a deletion or a
// selection. An empty list gets one row without a node and is disabled; modify and delete need a
// current item with a node.
void Tk7FormasPagoForm::ListaPagosClick() {
  if (ui->ListaPagos->topLevelItemCount() == 0 ||
      (ui->ListaPagos->topLevelItemCount() == 1 && !NodeOf(ui->ListaPagos->topLevelItem(0)))) {
    if (ui->ListaPagos->topLevelItemCount() == 0) ui->ListaPagos->addTopLevelItem(new QTreeWidgetItem);
    ui->ListaPagos->setEnabled(false);
  } else {
    // Real rows have arrived, so placeholders go. Running from the end keeps the indexes still to
    // be visited valid after a removal.
    for (int i = ui->ListaPagos->topLevelItemCount() - 1; i >= 0; --i)
      if (!NodeOf(ui->ListaPagos->topLevelItem(i))) delete ui->ListaPagos->takeTopLevelItem(i);
    ui->ListaPagos->setEnabled(true);
  }
  const bool selected = ui->ListaPagos->isEnabled() && NodeOf(ui->ListaPagos->currentItem()) != nullptr;
  ui->B_Modificar->setEnabled(selected);
  ui->B_Borrar->setEnabled(selected);
}

// Also connected to the bank combo, but the result depends on the origin alone.
void Tk7FormasPagoForm::ComboOrigenChange() {
  ui->GroupMoneda->setEnabled(ui->ComboOrigen->currentIndex() == static_cast<int>(TPaymentOrigin::Monedas));
}

// Mode 0 does not take a local factor, so its entry is open only for the other modes.
void Tk7FormasPagoForm::ComboModoChange() { ui->EditFactorLocal->setEnabled(ui->ComboModo->currentIndex() != 0); }

void Tk7FormasPagoForm::CheckUsuariosClick() { ui->B_Usuarios->setEnabled(!ui->CheckUsuarios->isChecked()); }

void Tk7FormasPagoForm::CheckTransaccionesClick() { ui->B_Transacciones->setEnabled(!ui->CheckTransacciones->isChecked()); }

void Tk7FormasPagoForm::ListaDepositosClick() {
  ui->B_UsuariosDeposito->setEnabled(NodeOf(ui->ListaDepositos->currentItem()) != nullptr);
}

void Tk7FormasPagoForm::PopupOn(QWidget* control, const QPoint& at) {
  // popup returns at once, before an entry is chosen, so the control's tag has to be remembered
  // for the actions.
  FPopupTag = ui::TagOf(control);
  MenuAll->popup(control->mapToGlobal(at));
}

// The tag names the target: 1 purchases, 2 sales, 4 accounts, 3 the users list. Other tags change
// no box.
void Tk7FormasPagoForm::MarcarTodas1Click(int ControlTag, bool Checked) {
  auto all = [Checked](std::vector<QCheckBox*>& boxes) {
    for (QCheckBox* b : boxes) b->setChecked(Checked);
  };
  switch (ControlTag) {
    case 1: all(ChecksCompras); break;
    case 2: all(ChecksVentas); break;
    case 4: all(ChecksCuentas); break;
    case 3:
      for (int i = 0; i < ui->ListaUsers->topLevelItemCount(); ++i)
        ui->ListaUsers->topLevelItem(i)->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
      break;
    default: break;
  }
  // Set for box groups too, though only the storing of a warehouse's marks reads it, after
  // LoadMarks has reset it.
  FMarksChanged = true;
}

// Only adds marks, so several groups can be marked one after the other. The '&' is removed because
// the action's text may carry a shortcut mark that the stored group name lacks, and both sides are
// compared in upper case.
void Tk7FormasPagoForm::MarcarGrupo(const QString& Group) {
  const QString wanted = QString(Group).remove(QLatin1Char('&')).toUpper().trimmed();
  for (int i = 0; i < ui->ListaUsers->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ui->ListaUsers->topLevelItem(i);
    if (Q(NodeOf(item)->Purchases).toUpper() == wanted) item->setCheckState(0, Qt::Checked);
  }
  FMarksChanged = true;
}

}  // namespace tarvel::config

#include "moc_FormasPagoForm.cpp"
