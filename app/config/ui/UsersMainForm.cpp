/*
 * Runs the window in which users are added, imported, edited and deleted. FMode tells the shared
 * methods which of these is under way, and B_CancelarClick is the common way back to umBrowse. A
 * picked user is read by ShowUser into the controls, and into members for what has no plain
 * control: stored key and answer, menus, policies, hour grid. WindowRecord joins the two again,
 * and B_GrabarClick checks them before SaveSteps posts. FormCreate must run before the other
 * methods, since it sets the tables, the temporary menu file and the timer they use.
 */
#include "app/config/ui/UiText.h"
#include "app/config/ui/UsersMainForm.h"

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QCoreApplication>

#include "app/config/core/UsersRules.h"
#include "app/config/core/WalkMenu.h"
#include "app/config/ui/PolicyFrames.h"
#include "app/config/ui/QuenzFileMenuUsers.h"
#include "app/config/ui/UsersDesigner.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/FolderRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserKeys.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/Directorios.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ApplicationObject.h"
#include "app/shell/ui/TimeOutForm.h"
#include "app/shell/ui/MenuImages.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/TarvelDataSet.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/DBError.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/MessageDialog.h"
#include "ui_UsersMainForm.h"

namespace tarvel::config {

namespace {

using text::Q;
using text::Str;

// Cuts blanks at both ends only: "  Ana B " has its first letter at 2 and its last at 6, so 5
// characters remain. A text of blanks alone has no first letter and gives an empty string before
// substr could throw.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The program's fallback date (today).
TDateTime Today() {
  // The setting is read as day/month/year. Fewer than three numbers, or an impossible day such as
  // 31/2, fall through to the system's date.
  int day = 0, month = 0, year = 0;
  TDateTime d = 0;
  if (std::sscanf(shell::CommonSettings().FallbackDateText.c_str(), "%d/%d/%d", &day, &month, &year) == 3 &&
      tarvel::TryEncodeDate(year, month, day, d))
    return d;
  return tarvel::Today();
}

// Sunday first: the position in this list becomes the day index given to HourGridPosition, so
// reordering the names would attach stored hours to other days.
const char* const kDays[] = {"Domingo", "Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado"};

// "06:01 A.M.  A    07:00 A.M." ... for the 24 hour slots from 06:01.
QString SlotCaption(int Slot) {
  // Slot 6 starts at hour 12 and reads "12:01 P.M." to "01:00 P.M.". Slot 18 starts at hour 24,
  // which wraps to 0 and is shown as "12:01 A.M."; slot 23 ends at "06:00 A.M.", where slot 0
  // begins.
  const auto part = [](int hour, int minute) {
    const int h = hour % 24;
    const int shown = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1:%2 %3").arg(shown, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'))
        .arg(h < 12 ? QStringLiteral("A.M.") : QStringLiteral("P.M."));
  };
  const int from = 6 + Slot;
  return part(from, 1) + QStringLiteral("  A    ") + part(from + 1, 0);
}

// The handlers report problems by throwing, and Qt does not support exceptions that leave a slot,
// so each click runs inside shell::RunHandler. The function is copied into the connection, which
// ends with ctx.
void Connect(QAbstractButton* b, QObject* ctx, std::function<void()> f) {
  QObject::connect(b, &QAbstractButton::clicked, ctx, [f] { shell::RunHandler(f); });
}

}  // namespace

// Returns the key chosen in a modal list, or an empty text when nothing was chosen or the
// registered window is not a picker. The picker works on the caller's own table and may leave its
// cursor elsewhere, so callers find their record again by the key.
std::string PickInfoKey(QWidget* Owner, const std::string& Title, TTarvelTable& Table, bool HideDetails) {
  ui::TFormPtr<ui::TForm> picker(shell::MakeWindow(shell::kInfoPickerClass, Owner));
  auto* info = dynamic_cast<shell::IInfoPicker*>(picker.get());
  if (!info) return {};
  if (HideDetails) info->SetHideDetails(true);
  info->SetTitle(Title);
  info->SetTables(&Table, &Table);
  info->InitForm();
  info->ReloadFromFirst();
  picker->ShowModal();
  return info->SelectedKey();
}

// Builds widgets and menus only; tables, timer and button handlers wait for FormCreate. setupUi
// has to come first because the arrays below store pointers to the widgets it creates.
TUsersMainForm::TUsersMainForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TUsersMainForm>()) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("UsersMainForm"));
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  SetCaption(QStringLiteral("Configuración de Usuarios"));
  SetHelpContext(4000);
  CheckPrecio = {ui->CheckPrecio1, ui->CheckPrecio2, ui->CheckPrecio3, ui->CheckPrecio4, ui->CheckPrecio5, ui->CheckPrecio6};
  CheckDia = {ui->CheckDia0, ui->CheckDia1, ui->CheckDia2, ui->CheckDia3, ui->CheckDia4, ui->CheckDia5, ui->CheckDia6};
  RadioForma = {ui->RadioForma0, ui->RadioForma1, ui->RadioForma2, ui->RadioForma3, ui->RadioForma4,  ui->RadioForma5,
                ui->RadioForma6, ui->RadioForma7, ui->RadioForma8, ui->RadioForma9, ui->RadioForma10, ui->RadioForma11};
  TransactionButtons = {ui->B_Inv0, ui->B_Inv1, ui->B_Inv2, ui->B_Inv3, ui->B_Vta0, ui->B_Vta1, ui->B_Vta2, ui->B_Vta3,
                        ui->B_Vta4, ui->B_Vta5, ui->B_Com0, ui->B_Com1, ui->B_Com2, ui->B_Com3, ui->B_Com4};

  // The main menu: "&Archivos" runs the tool buttons, "&Páginas" the tabs.
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->setGeometry(0, 0, width(), 22);
  Archivos1 = MainMenu1->addMenu(QStringLiteral("&Archivos"));
  Archivos1->setObjectName(QStringLiteral("Archivos1"));
  // A menu entry clicks its tool button and has no action of its own, so both share one path. Qt
  // ignores click() on a disabled button, which also holds the entry back.
  const auto item = [&](const char* name, const char* caption, QToolButton* button) {
    QAction* a = Archivos1->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [button] { button->click(); });
    return a;
  };
  MenuIncluir = item("Incluir1", "&Incluir", ui->B_Insertar);
  MenuEditar = item("Editar1", "&Editar", ui->B_Editar);
  MenuBorrar = item("Borrar1", "&Borrar", ui->B_Borrar);
  MenuGrabar = item("Grabar1", "&Grabar", ui->B_Grabar);
  MenuCancelar = item("Cancelar1", "&Cancelar", ui->B_Cancelar);
  MenuImprimir = item("Imprimir1", "I&mprimir", ui->B_Imprimir);
  MenuBusqueda = item("Busqueda1", "B&usqueda", ui->B_Info);
  Archivos1->addSeparator();
  MenuSalir = item("Salir1", "&Salir", ui->B_Salir);
  Paginas1 = MainMenu1->addMenu(QStringLiteral("&Páginas"));
  Paginas1->setObjectName(QStringLiteral("Paginas1"));
  int page = 0;
  for (const char* caption : {"&Basico", "&Avanzado", "&Menus", "&Restricciones", "&Políticas", "&Impresión",
                              "&Directorios"}) {
    // Each entry keeps its own copy of page, so the captions must stand in the order of the tabs.
    QAction* a = Paginas1->addAction(QString::fromUtf8(caption));
    connect(a, &QAction::triggered, this, [this, page] { ui->PageControl1->setCurrentIndex(page); });
    ++page;
  }
  ui->E_Status->addItems({QStringLiteral("Activo"), QStringLiteral("Inactivo")});
  for (const char* d : kDays) ui->SelectDias->addItem(QString::fromLatin1(d));
  // The rows are checked before Wire connects itemChanged, so this filling does not reach
  // FHourGrid.
  for (int s = 0; s < 24; ++s) {
    auto* it = new QListWidgetItem(SlotCaption(s), ui->CheckListDias);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Checked);
  }
  ui->ComboEntrada->addItems({QStringLiteral("Código"), QStringLiteral("Referencia")});
  for (QLineEdit* e : {ui->E_Clave, ui->E_Clave2, ui->E_Respuesta, ui->E_Respuesta2})
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      // setText moves the cursor to the end, hence the saved position, which matters when typing
      // in the middle. It does not emit textEdited, so the handler does not call itself.
      if (t != t.toUpper()) {
        const int pos = e->cursorPosition();
        e->setText(t.toUpper());
        e->setCursorPosition(pos);
      }
    });
}

// Defined here because unique_ptr needs the complete Ui::TUsersMainForm to delete it, and
// ui_UsersMainForm.h is included in this file.
TUsersMainForm::~TUsersMainForm() = default;

// Valid from FormCreate on, which sets FFiles; the table belongs to the data module, not to the
// window.
TTarvelTable& TUsersMainForm::Users() const { return *FFiles->F_USUARIOS; }

// Serves two places: Wire looks up a button for each of these edits, and eventFilter runs the
// folder check when one loses the focus. Edit_CodeEmpresa holds a company and not a folder, so it
// stays out and is wired separately.
std::vector<QLineEdit*> TUsersMainForm::FolderEdits() const {
  return {ui->E_DirectorioPrivado, ui->E_DirectorioDatos,    ui->E_DirectorioHistoria,     ui->E_DirectorioUsuarios, ui->E_DirectorioConfig,
          ui->E_DirectorioFormatos, ui->E_DirectorioReportes, ui->E_DirectorioContabilidad, ui->E_Manager};
}

// To be called once per window: a second call would connect the handlers again and run each of
// them twice for one click.
void TUsersMainForm::Wire() {
  Connect(ui->B_Insertar, this, [this] { B_InsertarClick(); });
  Connect(ui->B_Editar, this, [this] { B_EditarClick(); });
  Connect(ui->B_Borrar, this, [this] { B_BorrarClick(); });
  Connect(ui->B_Grabar, this, [this] { B_GrabarClick(); });
  Connect(ui->B_Cancelar, this, [this] { B_CancelarClick(); });
  Connect(ui->B_Anterior, this, [this] { B_SiguienteClick(0); });
  Connect(ui->B_Siguiente, this, [this] { B_SiguienteClick(1); });
  Connect(ui->B_Info, this, [this] { B_InfoClick(); });
  Connect(ui->B_Imprimir, this, [this] { B_ImprimirClick(); });
  Connect(ui->B_Salir, this, [this] { B_SalirClick(); });
  Connect(ui->B_InfoUser006, this, [this] { B_InfoUser006Click(); });
  Connect(ui->B_ConfigMenu, this, [this] { B_ConfigMenuClick(); });
  Connect(ui->B_ConfigurarFormas, this, [this] { B_ConfigurarFormasClick(); });
  Connect(ui->Act3D, this, [this] { Act3DClick(); });
  // activated is emitted for the user's choice only. The setCurrentIndex calls elsewhere in this
  // window therefore do not start an edit.
  connect(ui->URL_USERS, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { shell::RunHandler([&] { URL_UsersClick(i); }); });
  connect(ui->SelectDias, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { shell::RunHandler([this] { SelectDiasChange(); }); });
  connect(ui->CheckListDias, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* it) { shell::RunHandler([&] { CheckListDiasClickCheck(ui->CheckListDias->row(it)); }); });
  connect(ui->CheckListDias, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu menu(this);
    QAction* on = menu.addAction(QStringLiteral("Marcar todas"));
    QAction* off = menu.addAction(QStringLiteral("Desmarcar todas"));
    // Null when the menu is dismissed without a choice; the hours then stay as they are.
    QAction* chosen = menu.exec(ui->CheckListDias->mapToGlobal(p));
    if (chosen) shell::RunHandler([&] { MarcarTodas1Click(chosen == on ? 1 : 0); });
    (void)off;
  });
  connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this] { shell::RunHandler([this] { PageControl1Change(); }); });
  for (QLineEdit* e : FolderEdits()) {
    // Buttons are matched by object name: the edit E_Manager belongs to the button BtnE_Manager.
    // Renaming one of them alone leaves the button without a handler.
    if (auto* b = findChild<QToolButton*>(QStringLiteral("Btn") + e->objectName())) {
      if (e == ui->Edit_CodeEmpresa)
        Connect(b, this, [this] { OvcAttachedButton9Click(); });
      else
        Connect(b, this, [this, e] { OvcAttachedButton1Click(e); });
    }
  }
  if (auto* b = findChild<QToolButton*>(QStringLiteral("BtnEdit_CodeEmpresa"))) Connect(b, this, [this] { OvcAttachedButton9Click(); });
  // The dates', the status's and the folders' focus-out reach eventFilter
  // without a filter of their own: the window sees every event of the
  // application (TForm). A second filter would run their exit checks twice
  // for one leaving.
  for (QWidget* w : std::initializer_list<QWidget*>{ui->Edit_UserMain, ui->Edit_CodeEmpresa}) w->installEventFilter(this);
}

// The order matters: the tables are opened before ResetForm counts the users, the handlers are
// wired after the constructor has filled the lists, and the policy controls are built before they
// are reset.
void TUsersMainForm::FormCreate() {
  TEForm::FormCreate();
  ui->PageControl1->setCurrentIndex(0);
  const shell::TFolderSettings& f = shell::FolderSettings();
  FMenuTemp = std::make_unique<TMenuTempFile>(f.DirectorioBase + f.DirectorioLocal);
  FFiles = shell::SistemaFiles();
  // Uses the program's data module when there is one and otherwise creates a private one. FFiles
  // is a plain pointer in both cases; FOwnFiles holds ownership of the private module only.
  if (FFiles == nullptr) {
    FOwnFiles = std::make_unique<shell::TSistemaFiles>(nullptr);
    FOwnFiles->Connect(false);
    FFiles = FOwnFiles.get();
  }
  // The window finds users by name, on the primary index; the log-in
  // leaves the table on its key index.
  FFiles->F_USUARIOS->SetIndexName("");
  FFiles->SistemaOpenFiles();
  // The inventory tables serve the warehouse picker only: WarehouseTable
  // opens them on the picker's first use.
  Wire();
  SetToolbarImages();
  ui->E_FechaCreacion->setMaxLength(10);
  ui->E_FechaCaduca->setMaxLength(10);
  BuildPolicies();
  ResetForm(false);
  ui->B_Cancelar->setEnabled(false);
  FollowButtons();
  ui->SelectDias->setCurrentIndex(0);
  // Read once. HookTimeOut and UnhookTimeOut both test this copy, so a setting changed while the
  // window is open cannot make them disagree.
  FTimeOutActive = shell::InactivityTimeOut();
  SystemTimer = new ui::TTimer(this);
  // Stays off until the hook of HookTimeOut sees a typed character or a mouse movement.
  SystemTimer->SetEnabled(false);
  SystemTimer->SetInterval(shell::InactivityInterval());
  SystemTimer->OnTimer = [this] { SystemTimerTimer(); };
  FFiles->SystemTimer.Interval = shell::InactivityInterval();
  FFiles->SystemTimer.Enabled = false;
  ResetPolicies();
  ui->PanelAvanzado->setVisible(false);
  PageControl1Change();
}

// Relies on shell::InventarioFiles() naming the module just created here when there was none
// before. If the tables cannot be opened the table is returned closed, so a caller must not assume
// that it is active.
TTarvelTable* TUsersMainForm::WarehouseTable() {
  if (shell::InventarioFiles() == nullptr) FOwnInventory = std::make_unique<shell::TInventarioFiles>(nullptr);
  TTarvelTable* table = shell::InventarioFiles()->FDP_DEPOSITO;
  if (!table->Active()) {
    try {
      shell::InventarioFiles()->InventarioOpenFiles();
    } catch (const std::exception&) {
      // Without them the picker offers nothing.
    }
  }
  return table;
}

void TUsersMainForm::SetToolbarImages() {
  // The buttons take the images of the menu module's 16 x 16 lists in
  // their order on the bar.
  int index = 0;
  for (QToolButton* b : {ui->B_Anterior, ui->B_Siguiente, ui->B_Cancelar, ui->B_Imprimir, ui->B_Info, ui->B_Insertar, ui->B_Editar, ui->B_Borrar,
                         ui->B_Grabar, ui->B_Salir})
    b->setIcon(shell::ToolBarImage16(index++));
}

// Watches the application's messages for as long as a record is being worked on. The hook captures
// this window, so UnhookTimeOut has to run before the window is freed; B_CancelarClick and
// FormClose both do it.
void TUsersMainForm::HookTimeOut() {
  if (!FTimeOutActive) return;
  if (ui::TApplication* app = ui::Application())
    app->OnMessage = [this](const ui::TMsg& Msg, bool&) {
      if (Msg.Message != ui::WM_CHAR && Msg.Message != ui::WM_MOUSEMOVE) return;
      // Off and on again restarts the count, so the timer fires only after a full interval without
      // a key or mouse movement.
      SystemTimer->SetEnabled(false);
      SystemTimer->SetEnabled(true);
      // This flag is what SystemTimerTimer tests; without it the first tick would merely stop the
      // timer.
      FFiles->SystemTimer.Enabled = true;
    };
}

void TUsersMainForm::UnhookTimeOut() {
  if (!FTimeOutActive) return;
  if (ui::TApplication* app = ui::Application()) app->OnMessage = nullptr;
}

void TUsersMainForm::StopTimeOut() {
  if (SystemTimer) SystemTimer->SetEnabled(false);
  if (FFiles) FFiles->SystemTimer.Enabled = false;
}

// Shows the time-out window only while both timers are on. When the data module's is off, this one
// stops itself until further input switches both on again through the hook.
void TUsersMainForm::SystemTimerTimer() {
  // The users table's error handler switches the data module's timer off.
  if (!FFiles->SystemTimer.Enabled) {
    SystemTimer->SetEnabled(false);
    return;
  }
  shell::ShowTimeOutOnce();
}

void TUsersMainForm::FormShow() {
  TEForm::FormShow();
  // The companion programs' boxes show only when their configuration file
  // is in the current folder.
  ui->CheckHotel->setVisible(QFile::exists(QStringLiteral("k7Hotel.cfg")));
  // A hidden box has a meaning later: ShowUser does not fill it, and SaveSteps keeps the value
  // already in the table.
  ui->CheckRestaurant->setVisible(QFile::exists(QStringLiteral("k7Restaurant.cfg")));
}

// Returns 0 for an empty or unreadable text, which E_FechaCreacionExit takes as no date.
TDateTime TUsersMainForm::DateOf(QLineEdit* Edit) const {
  TDateTime d = 0;
  if (!data::TryStrToDate(Str(Edit->text()), d)) return 0;
  return d;
}

void TUsersMainForm::SetDate(QLineEdit* Edit, TDateTime Date) { Edit->setText(Q(data::DateToStr(Date))); }

// PanelNombre is set by itself because PageControl1Change moves it from page to page.
void TUsersMainForm::SetControlsEnabled(bool Enable) {
  for (int i = 0; i < ui->PageControl1->count(); ++i) ui->PageControl1->widget(i)->setEnabled(Enable);
  ui->PanelNombre->setEnabled(Enable);
  Paginas1->setEnabled(Enable);
}

// Nothing ties the menu entries to the buttons' state, so call this after each group of changes to
// the buttons.
void TUsersMainForm::FollowButtons() {
  MenuIncluir->setEnabled(ui->B_Insertar->isEnabled());
  MenuEditar->setEnabled(ui->B_Editar->isEnabled());
  MenuBorrar->setEnabled(ui->B_Borrar->isEnabled());
  MenuGrabar->setEnabled(ui->B_Grabar->isEnabled());
  MenuCancelar->setEnabled(ui->B_Cancelar->isEnabled());
  MenuImprimir->setEnabled(ui->B_Imprimir->isEnabled());
  MenuBusqueda->setEnabled(ui->B_Info->isEnabled());
}

// While a user is being added the search copies another user's settings, so button and entry read
// "Importar". Captions other than that give the entry its usual text.
void TUsersMainForm::SetSearchCaption(const QString& Caption) {
  ui->B_Info->setText(Caption);
  ui->B_Info->setToolTip(Caption);
  MenuBusqueda->setText(Caption == QStringLiteral("Importar") ? QStringLiteral("I&mportar") : QStringLiteral("B&usqueda"));
}

// Puts the controls at a new user's defaults; Enable tells whether they may be edited. Its result
// depends on FMode, so callers set the mode first. The refresh comes before the count, which
// decides which buttons are usable.
void TUsersMainForm::ResetForm(bool Enable) {
  TTarvelTable& users = Users();
  users.Refresh();
  const int count = users.RecordCount();
  SetControlsEnabled(Enable);
  for (QLineEdit* e : findChildren<QLineEdit*>()) e->clear();
  // Each check box starts checked, and the list further down unchecks its exceptions. A box added
  // to the window therefore starts checked unless it is named there.
  for (QCheckBox* c : findChildren<QCheckBox*>()) c->setChecked(true);
  TUserRecord defaults = NewUserDefaults(Today());
  ui->E_Nombre->setMaxLength(40);
  ui->E_Descripcion->setMaxLength(40);
  ui->E_Clave->setMaxLength(20);
  ui->E_Clave2->setMaxLength(20);
  ui->E_Ubicacion->setMaxLength(40);
  ui->E_Status->setCurrentIndex(0);
  SetDate(ui->E_FechaCreacion, defaults.FechaCreacion);
  SetDate(ui->E_FechaCaduca, defaults.FechaCaduca);
  for (QCheckBox* c : {ui->Act3D, ui->CheckSistema, ui->CheckMonedas, ui->CheckFactor, ui->CheckEntrenamiento, ui->CheckMensajes,
                       ui->CheckForcePreview, ui->CheckEmail, ui->CheckAlerta, ui->CheckHotel, ui->CheckRestaurant})
    c->setChecked(false);
  FHourGrid = defaults.Horario;
  RadioForma[0]->setChecked(true);
  ui->SelectDias->setCurrentIndex(0);
  // Called directly as well: when the list already stands on the first day, setting index 0 emits
  // nothing, and the rows would still show the previous user's hours.
  SelectDiasChange();
  // A new user starts with empty module lists; the administrative list is
  // the administrative menu as it reads now.
  FMenus = {};
  if (shell::MenuDataModule()) {
    std::vector<std::string> handles;
    WalkMenu(wmRead, shell::MenuDataModule()->AdminMenu, FMenus[mmAdm], handles, nullptr);
  }
  // Left over, these texts could be saved with the next user, since an edit with an empty key box
  // keeps FStoredKey.
  FStoredKey.clear();
  FStoredAnswer.clear();
  // The box is locked for a lone user being edited: a count of 1 with umEdit gives false, a count
  // of 1 while adding gives true, and a count of 2 gives true in either mode. An empty table gives
  // false.
  ui->CheckAccesoUsuario->setEnabled(Enable && (count > 1 || (count >= 1 && FMode != umEdit)));
  ui->StatusPanel1->setText(QString::asprintf("%4d Reg.", count));
  ui->StatusPanel2->clear();
  const bool any = count > 0;
  for (QToolButton* b : {ui->B_Info, ui->B_Editar, ui->B_Borrar, ui->B_Imprimir}) b->setEnabled(any);
  ui->B_Insertar->setEnabled(true);
  ui->B_Grabar->setChecked(false);
  ui->B_Grabar->setEnabled(false);
  ui->B_Anterior->setEnabled(false);
  ui->B_Siguiente->setEnabled(false);
  FollowButtons();
  ui->PageControl1->setCurrentIndex(0);
}

void TUsersMainForm::SetPageTabs() {
  for (int i = 0; i < ui->PageControl1->count(); ++i) ui->PageControl1->setTabVisible(i, true);
}

// Starts a new, empty user, also right after another has been saved. The cancel comes first
// because it ends whatever was under way and settles the layout files under the old number; only
// then may a new FLayoutNumber be drawn.
void TUsersMainForm::B_InsertarClick() {
  B_CancelarClick();
  FLayoutNumber = RandomKeyNumber();
  ui->B_Insertar->setChecked(true);
  // Set before ResetForm, which reads the mode to decide whether CheckAccesoUsuario can be
  // changed.
  FMode = umInclude;
  ResetForm(true);
  // Must follow the cancel above, which resets the policies.
  FPolicies = InitialPolicies();
  ui->StatusPanel2->setText(QStringLiteral("INCLUIR"));
  ui->PageControl1->setCurrentIndex(0);
  SetSearchCaption(QStringLiteral("Importar"));
  ui->B_Cancelar->setEnabled(true);
  ui->B_Grabar->setEnabled(true);
  ui->B_Editar->setEnabled(false);
  ui->B_Borrar->setEnabled(false);
  ui->B_Info->setEnabled(Users().RecordCount() > 0);
  FollowButtons();
  ui->E_Nombre->setFocus();
  shell::SessionUser().Activar3D = false;
  const TUserRecord defaults = NewUserDefaults(Today());
  ui->E_DirectorioPrivado->setText(Q(defaults.Directorio_Local));
  ui->E_DirectorioDatos->setText(Q(defaults.Directorio_Datos));
  ui->E_DirectorioHistoria->setText(Q(defaults.Directorio_Historia));
  ui->E_DirectorioUsuarios->setText(Q(defaults.Directorio_Formas));
  ui->E_DirectorioConfig->setText(Q(defaults.Directorio_Sistema));
  ui->E_DirectorioFormatos->setText(Q(defaults.Directorio_Formatos));
  ui->E_DirectorioReportes->setText(Q(defaults.Directorio_Reportes));
  ui->E_DirectorioContabilidad->setText(Q(defaults.Directorio_Contabilidad));
  ui->Edit_CodeEmpresa->setText(Q(defaults.Code_Empresa));
  ui->E_Manager->setText(Q(defaults.Directorio_Manager));
  SetPageTabs();
  ShowPolicySlot(CurrentSlot());
}

// Mode 1 picks the user to edit, import or delete; mode 0 picks the main user of the one being
// worked on. When nothing is picked, mode 1 leaves the controls untouched, and B_EditarClick and
// B_BorrarClick recognise that by the empty name.
void TUsersMainForm::SearchUser(int Mode) {
  TTarvelTable& users = Users();
  // Remembered before the search, because the picker runs on the same table and moves its cursor.
  const int edited = FMode == umEdit ? FEditedCode : 0;
  const std::string key = PickInfoKey(this, "INFORMACION DE USUARIOS", users);
  // FindKey searches the active index, which FormCreate has set to the one on names.
  const bool found = !key.empty() && users.FindKey({data::TVariant::FromString(key)});
  if (Mode == 1) {
    if (found && FMode != umBrowse) {
      ShowUser();
      ui->URL_USERS->setCurrentIndex(ui->URL_USERS->findText(Q(users.FieldByName("Nombre")->AsString())));
    }
    return;
  }
  // The main user.
  if (found) {
    // A user cannot be its own main user: picking the edited user removes the link instead.
    if (FMode == umEdit && users.FieldByName("Nombre")->AsString() == Str(ui->E_Nombre->text())) {
      FMainUserCode.clear();
      ui->Edit_UserMain->clear();
    } else {
      ui->Edit_UserMain->setText(Q(users.FieldByName("Descripcion")->AsString()));
      FMainUserCode = std::to_string(users.FieldByName("Code")->AsInteger());
    }
  }
  // Returns from the picked main user to the edited record and puts it back into edit state, so
  // that the save goes to the right user.
  if (FMode == umEdit && users.Locate("Code", data::TVariant::FromInt(edited), 0)) users.Edit();
}

void TUsersMainForm::B_InfoClick() { SearchUser(1); }
void TUsersMainForm::B_InfoUser006Click() { SearchUser(0); }

// Copies the table's current record into the window. While a user is being added this is an
// import: name, description, keys, question and main user are left alone, and the settings from
// the status onwards are taken over.
void TUsersMainForm::ShowUser() {
  TTarvelTable& users = Users();
  TUserRecord u;
  ReadUserRecord(users, u, *FMenuTemp);
  if (FMode != umInclude) {
    ui->LabelUser->setText(QString::number(u.Code));
    FEditedCode = u.Code;
    ui->E_Nombre->setText(Q(u.Nombre));
    ui->E_Descripcion->setText(Q(u.Descripcion));
    // Keys are never shown back: the stored texts are kept for the save.
    ui->E_Clave->clear();
    ui->E_Clave2->clear();
    FStoredKey = u.Clave;
    FMainUserCode = Trim(u.Usuario_Princial);
    ui->Edit_UserMain->clear();
    if (!FMainUserCode.empty()) {
      // The lookup of the main user moves the cursor, so the bookmark leads back to the user being
      // shown. A code that is not a number or is not found leaves the box empty, but FMainUserCode
      // keeps the text.
      const auto bookmark = users.GetBookmark();
      try {
        if (users.Locate("Code", data::TVariant::FromInt(std::stoi(FMainUserCode)), 0))
          ui->Edit_UserMain->setText(Q(users.FieldByName("Descripcion")->AsString()));
      } catch (const std::invalid_argument&) {
      }
      users.GotoBookmark(bookmark);
    }
    ui->E_Pregunta->setText(Q(u.DirectorioHtml1));
    ui->E_Respuesta->clear();
    ui->E_Respuesta2->clear();
    FStoredAnswer = u.DirectorioHtml2;
  }
  ui->E_Status->setCurrentIndex(u.Status == 1 ? 1 : 0);
  SetDate(ui->E_FechaCreacion, u.FechaCreacion);
  SetDate(ui->E_FechaCaduca, u.FechaCaduca);
  ui->E_Ubicacion->setText(Q(u.Ubicacion));
  ui->E_Correo->setText(Q(u.Email));
  ui->E_Grupo->setText(Q(u.Grupo));
  ShowRights(u);
  ui->E_DirectorioPrivado->setText(Q(u.Directorio_Local));
  ui->E_DirectorioDatos->setText(Q(u.Directorio_Datos));
  ui->E_DirectorioHistoria->setText(Q(u.Directorio_Historia));
  ui->E_DirectorioUsuarios->setText(Q(u.Directorio_Formas));
  ui->E_DirectorioConfig->setText(Q(u.Directorio_Sistema));
  ui->E_DirectorioFormatos->setText(Q(u.Directorio_Formatos));
  ui->E_DirectorioReportes->setText(Q(u.Directorio_Reportes));
  ui->E_DirectorioContabilidad->setText(Q(u.Directorio_Contabilidad));
  ui->Edit_CodeEmpresa->setText(Q(u.Code_Empresa));
  ui->E_Manager->setText(Q(u.Directorio_Manager));
  // isHidden and not isVisible: the latter is also false for a box on a page that is not in front,
  // and the stored value would then be skipped.
  if (!ui->CheckHotel->isHidden()) ui->CheckHotel->setChecked(u.AccesoHotel);
  if (!ui->CheckRestaurant->isHidden()) ui->CheckRestaurant->setChecked(u.AccesoRestaurant);
  shell::SessionUser().Activar3D = u.Activar3D;
}

// Pairs each box with its field for ShowRights and WindowRecord alike, so one new pair covers both
// loading and saving. The hotel and restaurant boxes are missing on purpose: they are handled only
// when shown.
std::vector<std::pair<QCheckBox*, bool TUserRecord::*>> TUsersMainForm::RightBoxes() const {
  return {{ui->CheckAccesoUsuario, &TUserRecord::AccesoUsuario},
          {ui->CheckAccesoAdm, &TUserRecord::AccesoAdm},
          {ui->CheckEntrenamiento, &TUserRecord::AccesoVtas},
          {ui->CheckAlerta, &TUserRecord::AccesoProduc},
          {ui->CheckEstadisticas, &TUserRecord::ModificaEstadistica},
          {ui->Act3D, &TUserRecord::Activar3D},
          {ui->CheckSistema, &TUserRecord::AllowSystem},
          {ui->CheckMonedas, &TUserRecord::FlagMonedas},
          {ui->CheckTodas, &TUserRecord::LoadAllTransaction},
          {ui->CheckFactor, &TUserRecord::ActiveMonedas},
          {ui->CheckMensajes, &TUserRecord::MensajesDeTexto},
          {ui->CheckForcePreview, &TUserRecord::ForcePreview},
          {ui->CheckHidePrinter, &TUserRecord::HidePrinter},
          {ui->CheckPrinterSetup, &TUserRecord::PrinterSetup},
          {ui->CheckBold, &TUserRecord::BoldEncabezados},
          {ui->CheckEmail, &TUserRecord::EnabledEmail}};
}

void TUsersMainForm::ShowRights(const TUserRecord& u) {
  FMenus = u.Menus;
  FPolicies = u.FlagTransaccion;
  std::array<bool, 7> days{};
  // The array starts from the boxes as they stand, and they are written back only if
  // ApplyStoredWeekdays returns true; otherwise the days on screen remain.
  for (int i = 0; i < 7; ++i) days[i] = CheckDia[i]->isChecked();
  if (ApplyStoredWeekdays(u.Jornada, days))
    for (int i = 0; i < 7; ++i) CheckDia[i]->setChecked(days[i]);
  ApplyStoredHourGrid(u.Horario, FHourGrid);
  // FHourGrid is only the data; the rows on screen have to be reloaded from it.
  SelectDiasChange();
  for (const auto& [box, field] : RightBoxes()) box->setChecked(u.*field);
  // Needs at least six characters, one for each level: "110000" checks the first two boxes.
  const std::string prices = ProfilePriceLevels(u.ArrayPrecios);
  for (int i = 0; i < 6; ++i) CheckPrecio[i]->setChecked(prices[i] == '1');
  ShowPolicySlot(CurrentSlot());
}

// On true the table is in edit state on its current record, and callers rely on that. On false it
// is not, and they go back through B_CancelarClick.
bool TUsersMainForm::CheckRecordLock() {
  TTarvelTable& users = Users();
  // The engine tells only this cursor's own locks; another process's lock
  // shows when the record is put in edit state, which then gets the
  // window's message instead of the table handler's engine text.
  const data::TDataSetErrorEvent handler = users.OnEditError;
  users.OnEditError = nullptr;
  // Puts the handler back on every way out, exceptions included. It refers to the local copy
  // above, which is declared earlier and so outlives it.
  struct TRestore {
    TTarvelTable& Users;
    const data::TDataSetErrorEvent& Handler;
    ~TRestore() { Users.OnEditError = Handler; }
  } restore{users, handler};
  for (;;) {
    try {
      users.Edit();
      return true;
    } catch (const EEngineDataSetError& e) {
      // Only a lock held elsewhere is worth the message below; other engine errors end the attempt
      // without one.
      if (e.ErrorCode != TARVEL_RECLOCKFAILED) return false;
    } catch (const std::exception&) {
      return false;
    }
    if (ui::MessageDlg(std::string("El registro se encuentra actualmente en uso por otro usuario.\rIntente más tarde."),
                       ui::TMsgDlgType::mtError, ui::mbCancel) == ui::mrCancel)
      return false;
  }
}

// Expects the cursor on the picked user. The record is put into edit state before ShowUser reads
// it, so the values shown belong to a record that can be saved.
void TUsersMainForm::ContinueEditing() {
  TTarvelTable& users = Users();
  if (!CheckRecordLock()) {
    B_CancelarClick();
    return;
  }
  ShowUser();
  FEditedRecNo = users.RecNo();
  ui->B_Grabar->setEnabled(true);
  const int count = users.RecordCount();
  ui->B_Anterior->setEnabled(count > 1);
  ui->B_Siguiente->setEnabled(count > 1);
  SetControlsEnabled(true);
  ui->CheckAccesoUsuario->setEnabled(count > 1);
  ui->StatusPanel2->setText(QStringLiteral("EDITAR"));
  ui->PageControl1->setCurrentIndex(0);
  ui->B_Cancelar->setEnabled(true);
  FollowButtons();
  SetPageTabs();
  ui->LabelUser->setVisible(shell::SessionUser().UserCode == "1");
  // The user with Code 1 cannot be given a main user.
  ui->B_InfoUser006->setEnabled(FEditedCode != 1);
  ui->E_Nombre->setFocus();
}

void TUsersMainForm::B_EditarClick() {
  ui->B_Editar->setChecked(true);
  // Set before the search, since SearchUser ignores a pick made in umBrowse. If the name is still
  // empty afterwards nobody was picked, and the mode goes back.
  FMode = umEdit;
  // FPicked means that URL_UsersClick has already found and shown the user, so no search opens. It
  // counts for one call only.
  if (!FPicked) SearchUser(1);
  FPicked = false;
  if (ui->E_Nombre->text().isEmpty()) {
    ui->B_Editar->setChecked(false);
    FMode = umBrowse;
    return;
  }
  Users().Refresh();
  HookTimeOut();
  ContinueEditing();
}

void TUsersMainForm::URL_UsersClick(int Index) {
  if (Index < 0) return;
  TTarvelTable& users = Users();
  if (!users.FindKey({data::TVariant::FromString(Str(ui->URL_USERS->itemText(Index)))})) return;
  // Cancelling refreshes the table and clears FMode and FPicked. The record is therefore
  // bookmarked before it, and both members are set after it.
  const auto bookmark = users.GetBookmark();
  B_CancelarClick();
  users.GotoBookmark(bookmark);
  FMode = umEdit;
  ui->B_Editar->setChecked(true);
  FPicked = true;
  ShowUser();
  B_EditarClick();
}

// Tag 0 goes to the previous user and 1 to the next. An open edit is cancelled, not posted, so
// whatever was typed without saving is dropped by the move.
void TUsersMainForm::B_SiguienteClick(int Tag) {
  TTarvelTable& users = Users();
  const int before = users.RecNo();
  if (users.State() != data::TDataSetState::dsBrowse) users.Cancel();
  if (Tag == 0)
    users.Prior();
  else
    users.Next();
  // An unchanged record number means that the end was reached. That button is switched off, and
  // the record returns to edit state so that editing can go on.
  if (users.RecNo() == before) {
    (Tag == 0 ? ui->B_Anterior : ui->B_Siguiente)->setEnabled(false);
    users.Edit();
    return;
  }
  if (!CheckRecordLock()) {
    B_CancelarClick();
    return;
  }
  ShowUser();
  SetPageTabs();
  ui->PageControl1->setCurrentIndex(0);
  ui->E_Nombre->setFocus();
  (Tag == 0 ? ui->B_Siguiente : ui->B_Anterior)->setEnabled(true);
}

bool TUsersMainForm::CanDeleteUser() {
  if (Users().FieldByName("Code")->AsInteger() == 1) {
    ShowStandardMessage(4);
    return false;
  }
  return true;
}

// Deletes the user being edited, or one picked in a search when no edit is open. From an edit the
// record is already in edit state, so the lock test is needed only after a search. All ways out
// pass through B_CancelarClick.
void TUsersMainForm::B_BorrarClick() {
  TTarvelTable& users = Users();
  const bool fromEdit = FMode == umEdit;
  if (fromEdit) {
    FMode = umDelete;
  } else {
    ResetForm(false);
    // Set ahead of the search, which would not show the picked user in umBrowse.
    FMode = umDelete;
    SearchUser(1);
  }
  ui->B_Borrar->setChecked(true);
  if (ui->E_Nombre->text().isEmpty()) {
    B_CancelarClick();
    return;
  }
  HookTimeOut();
  if (!fromEdit && !CheckRecordLock()) {
    B_CancelarClick();
    return;
  }
  if (ui::MessageDlg(std::string("Eliminar registro. Confirme su selección ?"), ui::TMsgDlgType::mtConfirmation,
                     ui::mbYes | ui::mbNo) != ui::mrYes ||
      !CanDeleteUser()) {
    B_CancelarClick();
    return;
  }
  // Read now, because after Delete the cursor no longer stands on this user.
  const std::string name = users.FieldByName("Nombre")->AsString();
  try {
    // Ends the edit state that served as the lock before the record is deleted.
    users.Cancel();
    users.Delete();
    SettleLayoutFiles(0, std::to_string(FEditedCode), FLayoutNumber);
    const int at = ui->URL_USERS->findText(Q(name));
    if (at >= 0) ui->URL_USERS->removeItem(at);
    ui->URL_USERS->setCurrentIndex(ui->URL_USERS->count() > 0 ? 0 : -1);
  } catch (const std::exception&) {
    // Cancelled below without a message of its own.
  }
  B_CancelarClick();
}

// Collects the record to save from the controls and from the members that ShowUser and the dialogs
// filled. It changes neither the table nor the window. A date that cannot be read arrives as 0.
TUserRecord TUsersMainForm::WindowRecord() const {
  TUserRecord u;
  u.Nombre = Trim(Str(ui->E_Nombre->text()));
  u.Descripcion = Str(ui->E_Descripcion->text());
  u.Ubicacion = Str(ui->E_Ubicacion->text());
  u.FechaCreacion = DateOf(ui->E_FechaCreacion);
  u.FechaCaduca = DateOf(ui->E_FechaCaduca);
  u.Email = Str(ui->E_Correo->text());
  const double key = shell::DataSettings().ClaveEncriptacion;
  // An empty key on an edit keeps the stored key; a typed one replaces it.
  u.Clave = ui->E_Clave->text().isEmpty() && FMode == umEdit ? FStoredKey : shell::UserKeyStoredText(Str(ui->E_Clave->text()), key);
  // Blanks alone count as no answer: an edit then keeps the stored one, and a new user gets an
  // empty text.
  const std::string answer = Trim(Str(ui->E_Respuesta->text()));
  u.DirectorioHtml2 = !answer.empty() ? shell::UserKeyStoredText(answer, key) : (FMode == umEdit ? FStoredAnswer : "");
  u.DirectorioHtml1 = Str(ui->E_Pregunta->text());
  u.Status = ui->E_Status->currentIndex() == 1 ? 1 : 0;
  std::string grid = FHourGrid;
  u.Horario = grid;
  std::array<bool, 7> days{};
  for (int i = 0; i < 7; ++i) days[i] = CheckDia[i]->isChecked();
  u.Jornada = WeekdaysText(days);
  u.Menus = FMenus;
  u.FlagTransaccion = FPolicies;
  std::array<bool, 6> prices{};
  for (int i = 0; i < 6; ++i) prices[i] = CheckPrecio[i]->isChecked();
  u.ArrayPrecios = PriceLevelsText(prices);
  u.Directorio_Datos = Str(ui->E_DirectorioDatos->text());
  u.Directorio_Historia = Str(ui->E_DirectorioHistoria->text());
  u.Directorio_Sistema = Str(ui->E_DirectorioConfig->text());
  u.Directorio_Formas = Str(ui->E_DirectorioUsuarios->text());
  u.Directorio_Formatos = Str(ui->E_DirectorioFormatos->text());
  u.Directorio_Reportes = Str(ui->E_DirectorioReportes->text());
  u.Directorio_Local = Str(ui->E_DirectorioPrivado->text());
  u.Grupo = Str(ui->E_Grupo->text());
  u.Directorio_Contabilidad = Str(ui->E_DirectorioContabilidad->text());
  u.Code_Empresa = Str(ui->Edit_CodeEmpresa->text());
  u.Usuario_Princial = FMainUserCode;
  u.Directorio_Manager = Str(ui->E_Manager->text());
  for (const auto& [box, field] : RightBoxes()) u.*field = box->isChecked();
  // For a hidden box this is only the state it happens to have; on an edit SaveSteps replaces it
  // with the table's value.
  u.AccesoHotel = ui->CheckHotel->isChecked();
  u.AccesoRestaurant = ui->CheckRestaurant->isChecked();
  return u;
}

// Checks, then saves, then leaves the window ready for the next user. A failed check leaves mode
// and typed texts as they are so that they can be corrected, whereas a failed save cancels the
// whole entry.
void TUsersMainForm::B_GrabarClick() {
  ui->PageControl1->setCurrentIndex(0);
  ui->B_Grabar->setChecked(true);
  TTarvelTable& users = Users();
  // 2. The checks, in order.
  TSaveFields fields;
  fields.Nombre = Str(ui->E_Nombre->text());
  fields.Descripcion = Str(ui->E_Descripcion->text());
  fields.Clave = Str(ui->E_Clave->text());
  fields.Clave2 = Str(ui->E_Clave2->text());
  fields.Respuesta = Str(ui->E_Respuesta->text());
  fields.Respuesta2 = Str(ui->E_Respuesta2->text());
  // An edit may leave the key boxes empty only when there is a stored key to keep.
  fields.KeepsStoredKey = FMode == umEdit && !FStoredKey.empty();
  std::array<bool, 6> prices{};
  for (int i = 0; i < 6; ++i) prices[i] = CheckPrecio[i]->isChecked();
  fields.ArrayPrecios = PriceLevelsText(prices);
  const double scrambler = shell::DataSettings().ClaveEncriptacion;
  // The search for duplicates is handed over as a function, for CheckSaveFields to call in its own
  // order. It compares keys in their stored form and picks stored or typed key by the same rule as
  // WindowRecord, so the two must change together.
  const auto failure = CheckSaveFields(fields, [&] {
    const std::string stored =
        fields.Clave.empty() && FMode == umEdit ? FStoredKey : shell::UserKeyStoredText(fields.Clave, scrambler);
    return CheckDuplicate(users, FMode, Trim(fields.Nombre), stored, FEditedCode);
  });
  if (failure) {
    if (!failure->Control.empty())
      if (auto* c = findChild<QWidget*>(Q(failure->Control))) {
        // Climbs from the control to the tab page that contains it and brings that page to the
        // front, because a control on a page behind cannot take the focus visibly.
        for (QWidget* p = c->parentWidget(); p; p = p->parentWidget())
          if (ui->PageControl1->indexOf(p) >= 0) ui->PageControl1->setCurrentWidget(p);
        c->setFocus();
      }
    ui->B_Grabar->setChecked(false);
    throw shell::ErrorMessages(failure->Message);
  }
  // 3.
  HookTimeOut();
  // 4. The main user's policies and administrative list.
  if (!FMainUserCode.empty())
    InheritFromMainUser(users, FMainUserCode, FPolicies, FMenus[mmAdm], *FMenuTemp, FMode == umEdit);
  // 5-7.
  const bool including = FMode == umInclude;
  try {
    SaveSteps();
  } catch (const data::EAbort&) {
    // The users table's handler has shown the failure already.
    B_CancelarClick();
    return;
  } catch (const shell::Exception&) {
    // The window is back in browse mode before the message goes out, and the plain throw keeps the
    // exception's own type.
    B_CancelarClick();
    throw;
  } catch (const std::exception&) {
    B_CancelarClick();
    throw shell::ErrorMessages("El usuario no puede ser grabado.");
  }
  // 9.
  const std::string name = Trim(Str(ui->E_Nombre->text()));
  // Clears the name box, which is why the name was copied first for the list of users.
  ResetForm(false);
  if (including) {
    ResetPolicies();
    // Must precede B_InsertarClick, whose cancel still finds umInclude and settles the same layout
    // number with 0. At this point FSavedCode holds the Code of the user just posted.
    SettleLayoutFiles(1, FSavedCode, FLayoutNumber);
    B_InsertarClick();
  } else {
    B_CancelarClick();
  }
  // 10.
  if (ui->URL_USERS->findText(Q(name)) < 0) ui->URL_USERS->addItem(Q(name));
  ui->URL_USERS->setEnabled(true);
  // Leaves no user selected in the list; this emits no activated signal and so starts no edit.
  ui->URL_USERS->setCurrentIndex(-1);
  StopTimeOut();
  ui->PanelAvanzado->setVisible(false);
}

// Writes the record and what depends on it. Failures leave by exception, and B_GrabarClick turns
// them into a cancel. The posted Code is kept in FSavedCode, because the layout files and the
// dependents are found by it.
void TUsersMainForm::SaveSteps() {
  TTarvelTable& users = Users();
  const bool including = FMode == umInclude;
  TUserRecord u = WindowRecord();
  // 5.
  if (including) {
    users.Append();
    // A new user gets this right whatever the box says; the box counts only on an edit.
    u.AccesoRestaurant = true;
    u.StatusPOS = 0;
    u.StatusRep = 0;
  } else {
    if (users.State() != data::TDataSetState::dsEdit) users.Edit();
    // A box that is not shown says nothing about the user, so the value in the table is carried
    // over instead of being overwritten.
    if (ui->CheckRestaurant->isHidden()) u.AccesoRestaurant = users.FieldByName("AccesoRestaurant")->AsBoolean();
    if (ui->CheckHotel->isHidden()) u.AccesoHotel = users.FieldByName("AccesoHotel")->AsBoolean();
    // Editing the user who is logged in takes effect at once: the folders go to the running
    // session too.
    if (std::to_string(FEditedCode) == shell::SessionUser().UserCode) ApplyFoldersToSession(u);
  }
  // 6.
  WriteUserRecord(users, u, including, *FMenuTemp);
  // Posted before the Code is read and before the dependents are updated, since both steps work
  // from the saved user.
  users.Post();
  // 7.
  FSavedCode = std::to_string(users.FieldByName("Code")->AsInteger());
  if (!FMainUserCode.empty()) CopyLayoutFiles(FMainUserCode, FSavedCode);
  TPropagation progress;
  progress.ShowPanel = [this](int count) {
    ui->ProgressBar1->setRange(0, count);
    ui->ProgressBar1->setValue(0);
    ui->PanelProgreso->setVisible(true);
    ui->PanelProgreso->raise();
  };
  progress.Step = [this](int done) { ui->ProgressBar1->setValue(done); };
  progress.HidePanel = [this] { ui->PanelProgreso->setVisible(false); };
  // The updating holds the main thread, so pending events are run here to let the progress panel
  // be drawn.
  progress.Repaint = [] { QCoreApplication::processEvents(); };
  PropagateToDependents(users, FSavedCode, FPolicies, FMenus[mmAdm], *FMenuTemp, progress);
  // Zeroed only after the dependents have received the policies; the size stays, so positions
  // remain valid.
  FPolicies.assign(FPolicies.size(), 0);
}

// The common return to browse mode, used after a save as well as on a refusal. It may be called
// when nothing is open: the layout files and the table are touched only if the mode or the state
// asks for it.
void TUsersMainForm::B_CancelarClick() {
  // Has to come before FMode is reset, as only an unfinished new user has files under a
  // provisional number.
  if (FMode == umInclude) SettleLayoutFiles(0, "", FLayoutNumber);
  FPicked = false;
  FMainUserCode.clear();
  FMode = umBrowse;
  ResetForm(false);
  ui->ComboSerie->setCurrentIndex(0);
  ui->LabelUser->setVisible(false);
  ui->B_Insertar->setChecked(false);
  ui->B_Editar->setChecked(false);
  ui->B_Borrar->setChecked(false);
  SetSearchCaption(QStringLiteral("Búsqueda"));
  ui->B_Anterior->setEnabled(false);
  ui->B_Siguiente->setEnabled(false);
  ui->B_Cancelar->setEnabled(false);
  FollowButtons();
  // Drops an open edit or append, so nothing half typed is ever posted.
  if (Users().State() != data::TDataSetState::dsBrowse) Users().Cancel();
  StopTimeOut();
  ResetPolicies();
  UnhookTimeOut();
  ui->PanelAvanzado->setVisible(false);
  SetPageTabs();
}

void TUsersMainForm::B_SalirClick() { Close(); }

void TUsersMainForm::FormKeyDown(int& key, ui::TShiftState shift) {
  if (key == Qt::Key_Escape) {
    // Marks the key as used. Close still passes through FormCloseQuery, so Escape asks before it
    // abandons an entry.
    key = 0;
    Close();
    return;
  }
  TEForm::FormKeyDown(key, shift);
}

void TUsersMainForm::DoHelpKey() {
  // A page without this property gives 0, and the window then keeps its present help context.
  const int context = ui->PageControl1->currentWidget()->property("HelpContext").toInt();
  if (context > 0) SetHelpContext(context);
}

void TUsersMainForm::FormCloseQuery(bool& canClose) {
  // Indexed by FMode, so the texts must follow the order of the modes. The empty first one belongs
  // to browsing, which asks nothing.
  static const char* const kAsk[] = {"", "Abandonar Incluir ? ", "Abandonar Edición ? ", "Abandonar Borrar  ? "};
  // A Tag of 2147483647 closes without the question; the open entry is cancelled all the same.
  if (FMode != umBrowse && Tag() != 2147483647) {
    canClose = ui::MessageDlg(std::string(kAsk[FMode]), ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) ==
               ui::mrYes;
    if (!canClose) return;
  }
  if (FMode != umBrowse) B_CancelarClick();
}

void TUsersMainForm::FormClose(ui::TCloseAction& action) {
  // The hook names this window, which closing frees.
  StopTimeOut();
  UnhookTimeOut();
  LayoutDesigner().CloseCall();
  WriteDatosTxt();
  // Closes the tables even when the data module is the program's own; FormCreate opens them again
  // for the next users window.
  FFiles->SistemaCloseFiles();
  if (shell::InventarioFiles()) shell::InventarioFiles()->InventarioCloseFiles();
  FMenuTemp->Remove();
  action = ui::TCloseAction::caFree;
}

void TUsersMainForm::E_FechaCreacionExit() {
  // Keeps the expiry from lying before the creation: created on the 10th and expiring on the 1st
  // becomes the 10th for both. An unreadable expiry counts as 0 and is replaced too, while an
  // unreadable creation date changes nothing.
  const TDateTime c = DateOf(ui->E_FechaCreacion), e = DateOf(ui->E_FechaCaduca);
  if (c > 0 && e < c) SetDate(ui->E_FechaCaduca, c);
}

void TUsersMainForm::E_FechaCaducaExit() { E_FechaCreacionExit(); }

void TUsersMainForm::E_StatusExit() {
  if (ui->E_Status->currentIndex() < 0) ui->E_Status->setCurrentIndex(0);
}

// Focus-out is only observed and still goes on to the control. Returning true, as the key branches
// do, swallows the key.
bool TUsersMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == ui->E_FechaCreacion) shell::RunHandler([this] { E_FechaCreacionExit(); });
    else if (watched == ui->E_FechaCaduca) shell::RunHandler([this] { E_FechaCaducaExit(); });
    else if (watched == ui->E_Status) shell::RunHandler([this] { E_StatusExit(); });
    else if (auto* e = qobject_cast<QLineEdit*>(watched); e && e != ui->Edit_CodeEmpresa && e != ui->E_DirectorioContabilidad) {
      const auto folders = FolderEdits();
      if (std::find(folders.begin(), folders.end(), e) != folders.end())
        shell::RunHandler([this, e] { E_DirectorioPrivadoExit(e); });
    }
  } else if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if ((watched == ui->Edit_UserMain || watched == ui->Edit_CodeEmpresa) && k->key() == Qt::Key_Backspace) {
      static_cast<QLineEdit*>(watched)->clear();
      // The box shows a description, but the code is what gets saved, so both are cleared
      // together.
      if (watched == ui->Edit_UserMain) FMainUserCode.clear();
      return true;
    }
    if (watched == ui->E_FechaCreacion || watched == ui->E_FechaCaduca) {
      const QString t = k->text();
      // Stops printable characters other than digits and "/". Keys such as Backspace or the arrows
      // carry no printable text and pass.
      if (!t.isEmpty() && t.at(0).isPrint() && !t.at(0).isDigit() && t.at(0) != QLatin1Char('/')) return true;
    }
  }
  return TEForm::eventFilter(watched, event);
}

void TUsersMainForm::E_DirectorioPrivadoExit(QLineEdit* Edit) {
  const int tag = ui::TagOf(Edit);
  const auto result = CheckFolderEdit(tag, Str(Edit->text()));
  // An empty result means that the folder is acceptable. Otherwise it holds the text to put in the
  // box and the message, and the text is set first because the throw ends the method.
  if (!result) return;
  Edit->setText(Q(result->first));
  throw shell::ErrorMessages(result->second);
}

void TUsersMainForm::OvcAttachedButton1Click(QLineEdit* Edit) {
  // Browsing for a folder can change the process's working folder, on which relative names such as
  // "k7Hotel.cfg" depend. It is restored on the normal way out and, through the catch, after an
  // exception.
  const QString working = QDir::currentPath();
  ui::TFormPtr<shell::TDirectorios> chooser(ui::TForm::Create<shell::TDirectorios>(this));
  try {
    chooser->SetDirectoryOnly(true);
    const std::string folder = os::WithTrailingDelimiter(Str(Edit->text()));
    if (!Edit->text().isEmpty() && shell::ExisteDirectorio(folder)) chooser->SetFolder(Q(os::NativePathFromUtf8(folder)));
    if (chooser->ShowModal() == ui::mrOk && !chooser->Declined())
      Edit->setText(Q(os::WithTrailingDelimiter(Str(chooser->Result()))));
  } catch (...) {
    QDir::setCurrent(working);
    throw;
  }
  QDir::setCurrent(working);
}

// Picks an accounting company from the table under the chosen accounting folder, so that folder
// must be filled in first. The result joins code and location: "05" and "Conta" give "05-Conta"
// plus the trailing delimiter.
void TUsersMainForm::OvcAttachedButton9Click() {
  const std::string folder = os::WithTrailingDelimiter(Str(ui->E_DirectorioContabilidad->text()));
  const std::string file = folder + "DataSistema\\k7CEmpresas" + shell::FolderSettings().ExtensionTabla;
  if (!os::FileExists(os::NativePathFromUtf8(file))) {
    ui::MessageDlg(std::string("El archivo de Empresas contables no se encuentra en el directorio especificado."),
                   ui::TMsgDlgType::mtInformation, ui::mbOK);
    return;
  }
  TTarvelTable LocalTable(nullptr);
  LocalTable.SetDatabaseName(folder + "DataSistema\\");
  LocalTable.SetTableName("k7CEmpresas" + shell::FolderSettings().ExtensionTabla);
  LocalTable.Open();
  const std::string key = PickInfoKey(this, "INFORMACION DE EMPRESAS", LocalTable);
  if (!key.empty() && LocalTable.Locate("CODIGO", data::TVariant::FromString(key), 0))
    ui->Edit_CodeEmpresa->setText(Q(LocalTable.FieldByName("CODIGO")->AsString() + "-" +
                                os::WithTrailingDelimiter(LocalTable.FieldByName("UBICACION")->AsString())));
  LocalTable.Close();
}

void TUsersMainForm::SelectDiasChange() {
  const int day = std::max(0, ui->SelectDias->currentIndex());
  // Setting a check state emits itemChanged, whose handler writes to FHourGrid. Blocked, the
  // loading stays one-way, from grid to rows.
  const QSignalBlocker block(ui->CheckListDias);
  for (int s = 0; s < 24; ++s)
    ui->CheckListDias->item(s)->setCheckState(FHourGrid[HourGridPosition(day, s)] == '1' ? Qt::Checked : Qt::Unchecked);
}

void TUsersMainForm::CheckListDiasClickCheck(int Slot) {
  // The row is -1 for an item that is not in the list.
  if (Slot < 0) return;
  const int day = std::max(0, ui->SelectDias->currentIndex());
  FHourGrid[HourGridPosition(day, Slot)] = ui->CheckListDias->item(Slot)->checkState() == Qt::Checked ? '1' : '0';
}

// Changes the day in the grid and then reloads the rows, so the grid remains the one source of
// what is saved.
void TUsersMainForm::SetAllHours(bool On) {
  const int day = std::max(0, ui->SelectDias->currentIndex());
  for (int s = 0; s < 24; ++s) FHourGrid[HourGridPosition(day, s)] = On ? '1' : '0';
  SelectDiasChange();
}

void TUsersMainForm::MarcarTodas1Click(int Tag) { SetAllHours(Tag == 1); }

void TUsersMainForm::BuildHorario() {
  for (int s = 0; s < 24; ++s) CheckListDiasClickCheck(s);
}

void TUsersMainForm::PageControl1Change() {
  QWidget* tab = ui->PageControl1->currentWidget();
  if (!tab) return;
  // The name, its label and frame follow the active tab.
  ui->PanelNombre->setParent(tab);
  // Qt puts a widget at the origin and hides it when its parent changes, so the panel has to be
  // moved and shown again after each switch.
  ui->PanelNombre->move(4, 4);
  ui->PanelNombre->show();
  if (tab->objectName() == QLatin1String("TabPoliticas")) {
    ShowPolicySlot(CurrentSlot());
    ShowPoliciesCaption();
  }
}

void TUsersMainForm::ShowPoliciesCaption() {
  SetCaption(QStringLiteral("Configuración de Usuarios para ") + ui->E_Descripcion->text());
}

// Takes effect in the session at once, without waiting for the save.
void TUsersMainForm::Act3DClick() { shell::SessionUser().Activar3D = ui->Act3D->isChecked(); }

void TUsersMainForm::B_ConfigMenuClick() {
  std::vector<std::string> handles;
  // Qualified with config:: because the member of the same name would otherwise hide the free
  // function. The dialog works with the administrative list in FMenus, which reaches the table
  // only when the user is saved.
  if (shell::MenuDataModule()) config::B_ConfigMenuClick(this, Str(ui->E_Nombre->text()), FMenus[mmAdm], handles);
}

void TUsersMainForm::FillDesignerData(std::uint8_t* Block) { FillLayoutDesignerData(Block, FEditedCode, Str(Caption())); }

void TUsersMainForm::B_ConfigurarFormasClick() {
  int form = 0;
  for (QRadioButton* r : RadioForma)
    if (r->isChecked()) form = ui::TagOf(r);
  // A user not yet saved has no Code, so 0 is passed and FLayoutNumber identifies the layouts
  // until B_GrabarClick settles them under the real one.
  const int code = FMode == umInclude ? 0 : Users().FieldByName("Code")->AsInteger();
  LayoutDesigner().Run(code, FLayoutNumber, form, FMode, [this](std::uint8_t* block) { FillDesignerData(block); });
}

}  // namespace tarvel::config

#include "moc_UsersMainForm.cpp"
