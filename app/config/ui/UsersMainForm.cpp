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

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The program's fallback date (today).
TDateTime Today() {
  int day = 0, month = 0, year = 0;
  TDateTime d = 0;
  if (std::sscanf(shell::CommonSettings().FallbackDateText.c_str(), "%d/%d/%d", &day, &month, &year) == 3 &&
      tarvel::TryEncodeDate(year, month, day, d))
    return d;
  return tarvel::Today();
}

const char* const kDays[] = {"Domingo", "Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado"};

// "06:01 A.M.  A    07:00 A.M." ... for the 24 hour slots from 06:01.
QString SlotCaption(int Slot) {
  const auto part = [](int hour, int minute) {
    const int h = hour % 24;
    const int shown = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1:%2 %3").arg(shown, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'))
        .arg(h < 12 ? QStringLiteral("A.M.") : QStringLiteral("P.M."));
  };
  const int from = 6 + Slot;
  return part(from, 1) + QStringLiteral("  A    ") + part(from + 1, 0);
}

void Connect(QAbstractButton* b, QObject* ctx, std::function<void()> f) {
  QObject::connect(b, &QAbstractButton::clicked, ctx, [f] { shell::RunHandler(f); });
}

}  // namespace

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

TUsersMainForm::TUsersMainForm(QWidget* owner)
    : TEForm(owner), FResource(std::make_unique<Ui::TUsersMainForm>()) {
  FResource->setupUi(this);
  setObjectName(QStringLiteral("UsersMainForm"));
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  SetCaption(QStringLiteral("Configuración de Usuarios"));
  SetHelpContext(4000);
  Ui::TUsersMainForm& r = *FResource;
  CoolBar1 = r.CoolBar1;
  PanelNombre = r.PanelNombre;
  PanelProgreso = r.PanelProgreso;
  PanelBasicos = r.PanelBasicos;
  PanelAvanzado = r.PanelAvanzado;
  B_Anterior = r.B_Anterior;
  B_Siguiente = r.B_Siguiente;
  B_Cancelar = r.B_Cancelar;
  B_Imprimir = r.B_Imprimir;
  B_Info = r.B_Info;
  B_Insertar = r.B_Insertar;
  B_Editar = r.B_Editar;
  B_Borrar = r.B_Borrar;
  B_Grabar = r.B_Grabar;
  B_Salir = r.B_Salir;
  B_InfoUser006 = r.B_InfoUser006;
  URL_USERS = r.URL_USERS;
  E_Status = r.E_Status;
  SelectDias = r.SelectDias;
  ComboEntrada = r.ComboEntrada;
  ComboFormato = r.ComboFormato;
  ComboSerie = r.ComboSerie;
  PageControl1 = r.PageControl1;
  PageTransacciones = r.PageTransacciones;
  E_Nombre = r.E_Nombre;
  E_Descripcion = r.E_Descripcion;
  E_Clave = r.E_Clave;
  E_Clave2 = r.E_Clave2;
  E_FechaCreacion = r.E_FechaCreacion;
  E_FechaCaduca = r.E_FechaCaduca;
  E_Ubicacion = r.E_Ubicacion;
  E_Correo = r.E_Correo;
  E_Grupo = r.E_Grupo;
  Edit_UserMain = r.Edit_UserMain;
  E_Pregunta = r.E_Pregunta;
  E_Respuesta = r.E_Respuesta;
  E_Respuesta2 = r.E_Respuesta2;
  Edit_Cheques = r.Edit_Cheques;
  LabelUser = r.LabelUser;
  StatusPanel1 = r.StatusPanel1;
  StatusPanel2 = r.StatusPanel2;
  TituloAvanzado = r.TituloAvanzado;
  LabelFormato = r.LabelFormato;
  LabelSerie = r.LabelSerie;
  LabelCheques = r.LabelCheques;
  LabelCantidad = r.LabelCantidad;
  CheckEstadisticas = r.CheckEstadisticas;
  Act3D = r.Act3D;
  CheckSistema = r.CheckSistema;
  CheckMonedas = r.CheckMonedas;
  CheckTodas = r.CheckTodas;
  CheckFactor = r.CheckFactor;
  CheckEntrenamiento = r.CheckEntrenamiento;
  CheckMensajes = r.CheckMensajes;
  CheckAccesoUsuario = r.CheckAccesoUsuario;
  CheckAccesoAdm = r.CheckAccesoAdm;
  CheckAlerta = r.CheckAlerta;
  CheckHotel = r.CheckHotel;
  CheckRestaurant = r.CheckRestaurant;
  CheckBold = r.CheckBold;
  CheckPrinterSetup = r.CheckPrinterSetup;
  CheckHidePrinter = r.CheckHidePrinter;
  CheckForcePreview = r.CheckForcePreview;
  CheckEmail = r.CheckEmail;
  CheckPrecio = {r.CheckPrecio1, r.CheckPrecio2, r.CheckPrecio3, r.CheckPrecio4, r.CheckPrecio5, r.CheckPrecio6};
  CheckDia = {r.CheckDia0, r.CheckDia1, r.CheckDia2, r.CheckDia3, r.CheckDia4, r.CheckDia5, r.CheckDia6};
  RadioForma = {r.RadioForma0, r.RadioForma1, r.RadioForma2, r.RadioForma3, r.RadioForma4,  r.RadioForma5,
                r.RadioForma6, r.RadioForma7, r.RadioForma8, r.RadioForma9, r.RadioForma10, r.RadioForma11};
  CheckListDias = r.CheckListDias;
  ListBoxItems = r.ListBoxItems;
  CheckListCuentas = r.CheckListCuentas;
  CheckListBancos = r.CheckListBancos;
  SpinCantidad = r.SpinCantidad;
  PageAvanzado = r.PageAvanzado;
  ProgressBar1 = r.ProgressBar1;
  B_ConfigurarFormas = r.B_ConfigurarFormas;
  B_ConfigMenu = r.B_ConfigMenu;
  B_Avanzado = r.B_Avanzado;
  B_AmpliarBasicos = r.B_AmpliarBasicos;
  BImprimir004 = r.BImprimir004;
  B_ExportarPerfil = r.B_ExportarPerfil;
  B_ImportarPerfil = r.B_ImportarPerfil;
  B_AceptarAvanzado = r.B_AceptarAvanzado;
  B_Ampliar = r.B_Ampliar;
  E_DirectorioPrivado = r.E_DirectorioPrivado;
  E_DirectorioDatos = r.E_DirectorioDatos;
  E_DirectorioHistoria = r.E_DirectorioHistoria;
  E_DirectorioUsuarios = r.E_DirectorioUsuarios;
  E_DirectorioConfig = r.E_DirectorioConfig;
  E_DirectorioFormatos = r.E_DirectorioFormatos;
  E_DirectorioReportes = r.E_DirectorioReportes;
  E_DirectorioContabilidad = r.E_DirectorioContabilidad;
  Edit_CodeEmpresa = r.Edit_CodeEmpresa;
  E_Manager = r.E_Manager;
  TransactionButtons = {r.B_Inv0, r.B_Inv1, r.B_Inv2, r.B_Inv3, r.B_Vta0, r.B_Vta1, r.B_Vta2, r.B_Vta3,
                        r.B_Vta4, r.B_Vta5, r.B_Com0, r.B_Com1, r.B_Com2, r.B_Com3, r.B_Com4};

  // The main menu: "&Archivos" runs the tool buttons, "&Páginas" the tabs.
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->setGeometry(0, 0, width(), 22);
  Archivos1 = MainMenu1->addMenu(QStringLiteral("&Archivos"));
  Archivos1->setObjectName(QStringLiteral("Archivos1"));
  const auto item = [&](const char* name, const char* caption, QToolButton* button) {
    QAction* a = Archivos1->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [button] { button->click(); });
    return a;
  };
  MenuIncluir = item("Incluir1", "&Incluir", B_Insertar);
  MenuEditar = item("Editar1", "&Editar", B_Editar);
  MenuBorrar = item("Borrar1", "&Borrar", B_Borrar);
  MenuGrabar = item("Grabar1", "&Grabar", B_Grabar);
  MenuCancelar = item("Cancelar1", "&Cancelar", B_Cancelar);
  MenuImprimir = item("Imprimir1", "I&mprimir", B_Imprimir);
  MenuBusqueda = item("Busqueda1", "B&usqueda", B_Info);
  Archivos1->addSeparator();
  MenuSalir = item("Salir1", "&Salir", B_Salir);
  Paginas1 = MainMenu1->addMenu(QStringLiteral("&Páginas"));
  Paginas1->setObjectName(QStringLiteral("Paginas1"));
  int page = 0;
  for (const char* caption : {"&Basico", "&Avanzado", "&Menus", "&Restricciones", "&Políticas", "&Impresión",
                              "&Directorios"}) {
    QAction* a = Paginas1->addAction(QString::fromUtf8(caption));
    connect(a, &QAction::triggered, this, [this, page] { PageControl1->setCurrentIndex(page); });
    ++page;
  }
  E_Status->addItems({QStringLiteral("Activo"), QStringLiteral("Inactivo")});
  for (const char* d : kDays) SelectDias->addItem(QString::fromLatin1(d));
  for (int s = 0; s < 24; ++s) {
    auto* it = new QListWidgetItem(SlotCaption(s), CheckListDias);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Checked);
  }
  ComboEntrada->addItems({QStringLiteral("Código"), QStringLiteral("Referencia")});
  for (QLineEdit* e : {E_Clave, E_Clave2, E_Respuesta, E_Respuesta2})
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      if (t != t.toUpper()) {
        const int pos = e->cursorPosition();
        e->setText(t.toUpper());
        e->setCursorPosition(pos);
      }
    });
}

TUsersMainForm::~TUsersMainForm() = default;

TTarvelTable& TUsersMainForm::Users() const { return *FFiles->F_USUARIOS; }

std::vector<QLineEdit*> TUsersMainForm::FolderEdits() const {
  return {E_DirectorioPrivado, E_DirectorioDatos,    E_DirectorioHistoria,     E_DirectorioUsuarios, E_DirectorioConfig,
          E_DirectorioFormatos, E_DirectorioReportes, E_DirectorioContabilidad, E_Manager};
}

void TUsersMainForm::Wire() {
  Connect(B_Insertar, this, [this] { B_InsertarClick(); });
  Connect(B_Editar, this, [this] { B_EditarClick(); });
  Connect(B_Borrar, this, [this] { B_BorrarClick(); });
  Connect(B_Grabar, this, [this] { B_GrabarClick(); });
  Connect(B_Cancelar, this, [this] { B_CancelarClick(); });
  Connect(B_Anterior, this, [this] { B_SiguienteClick(0); });
  Connect(B_Siguiente, this, [this] { B_SiguienteClick(1); });
  Connect(B_Info, this, [this] { B_InfoClick(); });
  Connect(B_Imprimir, this, [this] { B_ImprimirClick(); });
  Connect(B_Salir, this, [this] { B_SalirClick(); });
  Connect(B_InfoUser006, this, [this] { B_InfoUser006Click(); });
  Connect(B_ConfigMenu, this, [this] { B_ConfigMenuClick(); });
  Connect(B_ConfigurarFormas, this, [this] { B_ConfigurarFormasClick(); });
  Connect(Act3D, this, [this] { Act3DClick(); });
  connect(URL_USERS, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { shell::RunHandler([&] { URL_UsersClick(i); }); });
  connect(SelectDias, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { shell::RunHandler([this] { SelectDiasChange(); }); });
  connect(CheckListDias, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* it) { shell::RunHandler([&] { CheckListDiasClickCheck(CheckListDias->row(it)); }); });
  connect(CheckListDias, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu menu(this);
    QAction* on = menu.addAction(QStringLiteral("Marcar todas"));
    QAction* off = menu.addAction(QStringLiteral("Desmarcar todas"));
    QAction* chosen = menu.exec(CheckListDias->mapToGlobal(p));
    if (chosen) shell::RunHandler([&] { MarcarTodas1Click(chosen == on ? 1 : 0); });
    (void)off;
  });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { shell::RunHandler([this] { PageControl1Change(); }); });
  for (QLineEdit* e : FolderEdits()) {
    if (auto* b = findChild<QToolButton*>(QStringLiteral("Btn") + e->objectName())) {
      if (e == Edit_CodeEmpresa)
        Connect(b, this, [this] { OvcAttachedButton9Click(); });
      else
        Connect(b, this, [this, e] { OvcAttachedButton1Click(e); });
    }
    if (e != Edit_CodeEmpresa && e != E_DirectorioContabilidad) e->installEventFilter(this);
  }
  if (auto* b = findChild<QToolButton*>(QStringLiteral("BtnEdit_CodeEmpresa"))) Connect(b, this, [this] { OvcAttachedButton9Click(); });
  for (QWidget* w : std::initializer_list<QWidget*>{E_FechaCreacion, E_FechaCaduca, E_Status, Edit_UserMain, Edit_CodeEmpresa})
    w->installEventFilter(this);
}

void TUsersMainForm::FormCreate() {
  TEForm::FormCreate();
  PageControl1->setCurrentIndex(0);
  const shell::TFolderSettings& f = shell::FolderSettings();
  FMenuTemp = std::make_unique<TMenuTempFile>(f.DirectorioBase + f.DirectorioLocal);
  FFiles = shell::SistemaFiles();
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
  E_FechaCreacion->setMaxLength(10);
  E_FechaCaduca->setMaxLength(10);
  BuildPolicies();
  ResetForm(false);
  B_Cancelar->setEnabled(false);
  FollowButtons();
  SelectDias->setCurrentIndex(0);
  FTimeOutActive = shell::InactivityTimeOut();
  SystemTimer = new ui::TTimer(this);
  SystemTimer->SetEnabled(false);
  SystemTimer->SetInterval(shell::InactivityInterval());
  SystemTimer->OnTimer = [this] { SystemTimerTimer(); };
  FFiles->SystemTimer.Interval = shell::InactivityInterval();
  FFiles->SystemTimer.Enabled = false;
  ResetPolicies();
  PanelAvanzado->setVisible(false);
  PageControl1Change();
}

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
  for (QToolButton* b : {B_Anterior, B_Siguiente, B_Cancelar, B_Imprimir, B_Info, B_Insertar, B_Editar, B_Borrar,
                         B_Grabar, B_Salir})
    b->setIcon(shell::ToolBarImage16(index++));
}

void TUsersMainForm::HookTimeOut() {
  if (!FTimeOutActive) return;
  if (ui::TApplication* app = ui::Application())
    app->OnMessage = [this](const ui::TMsg& Msg, bool&) {
      if (Msg.Message != ui::WM_CHAR && Msg.Message != ui::WM_MOUSEMOVE) return;
      SystemTimer->SetEnabled(false);
      SystemTimer->SetEnabled(true);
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
  CheckHotel->setVisible(QFile::exists(QStringLiteral("k7Hotel.cfg")));
  CheckRestaurant->setVisible(QFile::exists(QStringLiteral("k7Restaurant.cfg")));
}

TDateTime TUsersMainForm::DateOf(QLineEdit* Edit) const {
  TDateTime d = 0;
  if (!data::TryStrToDate(Str(Edit->text()), d)) return 0;
  return d;
}

void TUsersMainForm::SetDate(QLineEdit* Edit, TDateTime Date) { Edit->setText(Q(data::DateToStr(Date))); }

void TUsersMainForm::SetControlsEnabled(bool Enable) {
  for (int i = 0; i < PageControl1->count(); ++i) PageControl1->widget(i)->setEnabled(Enable);
  PanelNombre->setEnabled(Enable);
  Paginas1->setEnabled(Enable);
}

void TUsersMainForm::FollowButtons() {
  MenuIncluir->setEnabled(B_Insertar->isEnabled());
  MenuEditar->setEnabled(B_Editar->isEnabled());
  MenuBorrar->setEnabled(B_Borrar->isEnabled());
  MenuGrabar->setEnabled(B_Grabar->isEnabled());
  MenuCancelar->setEnabled(B_Cancelar->isEnabled());
  MenuImprimir->setEnabled(B_Imprimir->isEnabled());
  MenuBusqueda->setEnabled(B_Info->isEnabled());
}

void TUsersMainForm::SetSearchCaption(const QString& Caption) {
  B_Info->setText(Caption);
  B_Info->setToolTip(Caption);
  MenuBusqueda->setText(Caption == QStringLiteral("Importar") ? QStringLiteral("I&mportar") : QStringLiteral("B&usqueda"));
}

void TUsersMainForm::ResetForm(bool Enable) {
  TTarvelTable& users = Users();
  users.Refresh();
  const int count = users.RecordCount();
  SetControlsEnabled(Enable);
  for (QLineEdit* e : findChildren<QLineEdit*>()) e->clear();
  for (QCheckBox* c : findChildren<QCheckBox*>()) c->setChecked(true);
  TUserRecord defaults = NewUserDefaults(Today());
  E_Nombre->setMaxLength(40);
  E_Descripcion->setMaxLength(40);
  E_Clave->setMaxLength(20);
  E_Clave2->setMaxLength(20);
  E_Ubicacion->setMaxLength(40);
  E_Status->setCurrentIndex(0);
  SetDate(E_FechaCreacion, defaults.FechaCreacion);
  SetDate(E_FechaCaduca, defaults.FechaCaduca);
  for (QCheckBox* c : {Act3D, CheckSistema, CheckMonedas, CheckFactor, CheckEntrenamiento, CheckMensajes,
                       CheckForcePreview, CheckEmail, CheckAlerta, CheckHotel, CheckRestaurant})
    c->setChecked(false);
  FHourGrid = defaults.Horario;
  RadioForma[0]->setChecked(true);
  SelectDias->setCurrentIndex(0);
  SelectDiasChange();
  // A new user starts with empty module lists; the administrative list is
  // the administrative menu as it reads now.
  FMenus = {};
  if (shell::MenuDataModule()) {
    std::vector<std::string> handles;
    WalkMenu(wmRead, shell::MenuDataModule()->AdminMenu, FMenus[mmAdm], handles, nullptr);
  }
  FStoredKey.clear();
  FStoredAnswer.clear();
  CheckAccesoUsuario->setEnabled(Enable && (count > 1 || (count >= 1 && FMode != umEdit)));
  StatusPanel1->setText(QString::asprintf("%4d Reg.", count));
  StatusPanel2->clear();
  const bool any = count > 0;
  for (QToolButton* b : {B_Info, B_Editar, B_Borrar, B_Imprimir}) b->setEnabled(any);
  B_Insertar->setEnabled(true);
  B_Grabar->setChecked(false);
  B_Grabar->setEnabled(false);
  B_Anterior->setEnabled(false);
  B_Siguiente->setEnabled(false);
  FollowButtons();
  PageControl1->setCurrentIndex(0);
}

void TUsersMainForm::SetPageTabs() {
  for (int i = 0; i < PageControl1->count(); ++i) PageControl1->setTabVisible(i, true);
}

void TUsersMainForm::B_InsertarClick() {
  B_CancelarClick();
  FLayoutNumber = RandomKeyNumber();
  B_Insertar->setChecked(true);
  FMode = umInclude;
  ResetForm(true);
  FPolicies = InitialPolicies();
  StatusPanel2->setText(QStringLiteral("INCLUIR"));
  PageControl1->setCurrentIndex(0);
  SetSearchCaption(QStringLiteral("Importar"));
  B_Cancelar->setEnabled(true);
  B_Grabar->setEnabled(true);
  B_Editar->setEnabled(false);
  B_Borrar->setEnabled(false);
  B_Info->setEnabled(Users().RecordCount() > 0);
  FollowButtons();
  E_Nombre->setFocus();
  shell::SessionUser().Activar3D = false;
  const TUserRecord defaults = NewUserDefaults(Today());
  E_DirectorioPrivado->setText(Q(defaults.Directorio_Local));
  E_DirectorioDatos->setText(Q(defaults.Directorio_Datos));
  E_DirectorioHistoria->setText(Q(defaults.Directorio_Historia));
  E_DirectorioUsuarios->setText(Q(defaults.Directorio_Formas));
  E_DirectorioConfig->setText(Q(defaults.Directorio_Sistema));
  E_DirectorioFormatos->setText(Q(defaults.Directorio_Formatos));
  E_DirectorioReportes->setText(Q(defaults.Directorio_Reportes));
  E_DirectorioContabilidad->setText(Q(defaults.Directorio_Contabilidad));
  Edit_CodeEmpresa->setText(Q(defaults.Code_Empresa));
  E_Manager->setText(Q(defaults.Directorio_Manager));
  SetPageTabs();
  ShowPolicySlot(CurrentSlot());
}

void TUsersMainForm::SearchUser(int Mode) {
  TTarvelTable& users = Users();
  const int edited = FMode == umEdit ? FEditedCode : 0;
  const std::string key = PickInfoKey(this, "INFORMACION DE USUARIOS", users);
  const bool found = !key.empty() && users.FindKey({data::TVariant::FromString(key)});
  if (Mode == 1) {
    if (found && FMode != umBrowse) {
      ShowUser();
      URL_USERS->setCurrentIndex(URL_USERS->findText(Q(users.FieldByName("Nombre")->AsString())));
    }
    return;
  }
  // The main user.
  if (found) {
    if (FMode == umEdit && users.FieldByName("Nombre")->AsString() == Str(E_Nombre->text())) {
      FMainUserCode.clear();
      Edit_UserMain->clear();
    } else {
      Edit_UserMain->setText(Q(users.FieldByName("Descripcion")->AsString()));
      FMainUserCode = std::to_string(users.FieldByName("Code")->AsInteger());
    }
  }
  if (FMode == umEdit && users.Locate("Code", data::TVariant::FromInt(edited), 0)) users.Edit();
}

void TUsersMainForm::B_InfoClick() { SearchUser(1); }
void TUsersMainForm::B_InfoUser006Click() { SearchUser(0); }

void TUsersMainForm::ShowUser() {
  TTarvelTable& users = Users();
  TUserRecord u;
  ReadUserRecord(users, u, *FMenuTemp);
  if (FMode != umInclude) {
    LabelUser->setText(QString::number(u.Code));
    FEditedCode = u.Code;
    E_Nombre->setText(Q(u.Nombre));
    E_Descripcion->setText(Q(u.Descripcion));
    // Keys are never shown back: the stored texts are kept for the save.
    E_Clave->clear();
    E_Clave2->clear();
    FStoredKey = u.Clave;
    FMainUserCode = Trim(u.Usuario_Princial);
    Edit_UserMain->clear();
    if (!FMainUserCode.empty()) {
      const auto bookmark = users.GetBookmark();
      try {
        if (users.Locate("Code", data::TVariant::FromInt(std::stoi(FMainUserCode)), 0))
          Edit_UserMain->setText(Q(users.FieldByName("Descripcion")->AsString()));
      } catch (const std::invalid_argument&) {
      }
      users.GotoBookmark(bookmark);
    }
    E_Pregunta->setText(Q(u.DirectorioHtml1));
    E_Respuesta->clear();
    E_Respuesta2->clear();
    FStoredAnswer = u.DirectorioHtml2;
  }
  E_Status->setCurrentIndex(u.Status == 1 ? 1 : 0);
  SetDate(E_FechaCreacion, u.FechaCreacion);
  SetDate(E_FechaCaduca, u.FechaCaduca);
  E_Ubicacion->setText(Q(u.Ubicacion));
  E_Correo->setText(Q(u.Email));
  E_Grupo->setText(Q(u.Grupo));
  ShowRights(u);
  E_DirectorioPrivado->setText(Q(u.Directorio_Local));
  E_DirectorioDatos->setText(Q(u.Directorio_Datos));
  E_DirectorioHistoria->setText(Q(u.Directorio_Historia));
  E_DirectorioUsuarios->setText(Q(u.Directorio_Formas));
  E_DirectorioConfig->setText(Q(u.Directorio_Sistema));
  E_DirectorioFormatos->setText(Q(u.Directorio_Formatos));
  E_DirectorioReportes->setText(Q(u.Directorio_Reportes));
  E_DirectorioContabilidad->setText(Q(u.Directorio_Contabilidad));
  Edit_CodeEmpresa->setText(Q(u.Code_Empresa));
  E_Manager->setText(Q(u.Directorio_Manager));
  if (!CheckHotel->isHidden()) CheckHotel->setChecked(u.AccesoHotel);
  if (!CheckRestaurant->isHidden()) CheckRestaurant->setChecked(u.AccesoRestaurant);
  shell::SessionUser().Activar3D = u.Activar3D;
}

std::vector<std::pair<QCheckBox*, bool TUserRecord::*>> TUsersMainForm::RightBoxes() const {
  return {{CheckAccesoUsuario, &TUserRecord::AccesoUsuario},
          {CheckAccesoAdm, &TUserRecord::AccesoAdm},
          {CheckEntrenamiento, &TUserRecord::AccesoVtas},
          {CheckAlerta, &TUserRecord::AccesoProduc},
          {CheckEstadisticas, &TUserRecord::ModificaEstadistica},
          {Act3D, &TUserRecord::Activar3D},
          {CheckSistema, &TUserRecord::AllowSystem},
          {CheckMonedas, &TUserRecord::FlagMonedas},
          {CheckTodas, &TUserRecord::LoadAllTransaction},
          {CheckFactor, &TUserRecord::ActiveMonedas},
          {CheckMensajes, &TUserRecord::MensajesDeTexto},
          {CheckForcePreview, &TUserRecord::ForcePreview},
          {CheckHidePrinter, &TUserRecord::HidePrinter},
          {CheckPrinterSetup, &TUserRecord::PrinterSetup},
          {CheckBold, &TUserRecord::BoldEncabezados},
          {CheckEmail, &TUserRecord::EnabledEmail}};
}

void TUsersMainForm::ShowRights(const TUserRecord& u) {
  FMenus = u.Menus;
  FPolicies = u.FlagTransaccion;
  std::array<bool, 7> days{};
  for (int i = 0; i < 7; ++i) days[i] = CheckDia[i]->isChecked();
  if (ApplyStoredWeekdays(u.Jornada, days))
    for (int i = 0; i < 7; ++i) CheckDia[i]->setChecked(days[i]);
  ApplyStoredHourGrid(u.Horario, FHourGrid);
  SelectDiasChange();
  for (const auto& [box, field] : RightBoxes()) box->setChecked(u.*field);
  const std::string prices = ProfilePriceLevels(u.ArrayPrecios);
  for (int i = 0; i < 6; ++i) CheckPrecio[i]->setChecked(prices[i] == '1');
  ShowPolicySlot(CurrentSlot());
}

bool TUsersMainForm::CheckRecordLock() {
  TTarvelTable& users = Users();
  // The engine tells only this cursor's own locks; another process's lock
  // shows when the record is put in edit state, which then gets the
  // window's message instead of the table handler's engine text.
  const data::TDataSetErrorEvent handler = users.OnEditError;
  users.OnEditError = nullptr;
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
      if (e.ErrorCode != TARVEL_RECLOCKFAILED) return false;
    } catch (const std::exception&) {
      return false;
    }
    if (ui::MessageDlg(std::string("El registro se encuentra actualmente en uso por otro usuario.\rIntente más tarde."),
                       ui::TMsgDlgType::mtError, ui::mbCancel) == ui::mrCancel)
      return false;
  }
}

void TUsersMainForm::ContinueEditing() {
  TTarvelTable& users = Users();
  if (!CheckRecordLock()) {
    B_CancelarClick();
    return;
  }
  ShowUser();
  FEditedRecNo = users.RecNo();
  B_Grabar->setEnabled(true);
  const int count = users.RecordCount();
  B_Anterior->setEnabled(count > 1);
  B_Siguiente->setEnabled(count > 1);
  SetControlsEnabled(true);
  CheckAccesoUsuario->setEnabled(count > 1);
  StatusPanel2->setText(QStringLiteral("EDITAR"));
  PageControl1->setCurrentIndex(0);
  B_Cancelar->setEnabled(true);
  FollowButtons();
  SetPageTabs();
  LabelUser->setVisible(shell::SessionUser().UserCode == "1");
  B_InfoUser006->setEnabled(FEditedCode != 1);
  E_Nombre->setFocus();
}

void TUsersMainForm::B_EditarClick() {
  B_Editar->setChecked(true);
  FMode = umEdit;
  if (!FPicked) SearchUser(1);
  FPicked = false;
  if (E_Nombre->text().isEmpty()) {
    B_Editar->setChecked(false);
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
  if (!users.FindKey({data::TVariant::FromString(Str(URL_USERS->itemText(Index)))})) return;
  const auto bookmark = users.GetBookmark();
  B_CancelarClick();
  users.GotoBookmark(bookmark);
  FMode = umEdit;
  B_Editar->setChecked(true);
  FPicked = true;
  ShowUser();
  B_EditarClick();
}

void TUsersMainForm::B_SiguienteClick(int Tag) {
  TTarvelTable& users = Users();
  const int before = users.RecNo();
  if (users.State() != data::TDataSetState::dsBrowse) users.Cancel();
  if (Tag == 0)
    users.Prior();
  else
    users.Next();
  if (users.RecNo() == before) {
    (Tag == 0 ? B_Anterior : B_Siguiente)->setEnabled(false);
    users.Edit();
    return;
  }
  if (!CheckRecordLock()) {
    B_CancelarClick();
    return;
  }
  ShowUser();
  SetPageTabs();
  PageControl1->setCurrentIndex(0);
  E_Nombre->setFocus();
  (Tag == 0 ? B_Siguiente : B_Anterior)->setEnabled(true);
}

bool TUsersMainForm::CanDeleteUser() {
  if (Users().FieldByName("Code")->AsInteger() == 1) {
    ShowStandardMessage(4);
    return false;
  }
  return true;
}

void TUsersMainForm::B_BorrarClick() {
  TTarvelTable& users = Users();
  const bool fromEdit = FMode == umEdit;
  if (fromEdit) {
    FMode = umDelete;
  } else {
    ResetForm(false);
    FMode = umDelete;
    SearchUser(1);
  }
  B_Borrar->setChecked(true);
  if (E_Nombre->text().isEmpty()) {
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
  const std::string name = users.FieldByName("Nombre")->AsString();
  try {
    users.Cancel();
    users.Delete();
    SettleLayoutFiles(0, std::to_string(FEditedCode), FLayoutNumber);
    const int at = URL_USERS->findText(Q(name));
    if (at >= 0) URL_USERS->removeItem(at);
    URL_USERS->setCurrentIndex(URL_USERS->count() > 0 ? 0 : -1);
  } catch (const std::exception&) {
    // Cancelled below without a message of its own.
  }
  B_CancelarClick();
}

TUserRecord TUsersMainForm::WindowRecord() const {
  TUserRecord u;
  u.Nombre = Trim(Str(E_Nombre->text()));
  u.Descripcion = Str(E_Descripcion->text());
  u.Ubicacion = Str(E_Ubicacion->text());
  u.FechaCreacion = DateOf(E_FechaCreacion);
  u.FechaCaduca = DateOf(E_FechaCaduca);
  u.Email = Str(E_Correo->text());
  const double key = shell::DataSettings().ClaveEncriptacion;
  // An empty key on an edit keeps the stored key; a typed one replaces it.
  u.Clave = E_Clave->text().isEmpty() && FMode == umEdit ? FStoredKey : shell::UserKeyStoredText(Str(E_Clave->text()), key);
  const std::string answer = Trim(Str(E_Respuesta->text()));
  u.DirectorioHtml2 = !answer.empty() ? shell::UserKeyStoredText(answer, key) : (FMode == umEdit ? FStoredAnswer : "");
  u.DirectorioHtml1 = Str(E_Pregunta->text());
  u.Status = E_Status->currentIndex() == 1 ? 1 : 0;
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
  u.Directorio_Datos = Str(E_DirectorioDatos->text());
  u.Directorio_Historia = Str(E_DirectorioHistoria->text());
  u.Directorio_Sistema = Str(E_DirectorioConfig->text());
  u.Directorio_Formas = Str(E_DirectorioUsuarios->text());
  u.Directorio_Formatos = Str(E_DirectorioFormatos->text());
  u.Directorio_Reportes = Str(E_DirectorioReportes->text());
  u.Directorio_Local = Str(E_DirectorioPrivado->text());
  u.Grupo = Str(E_Grupo->text());
  u.Directorio_Contabilidad = Str(E_DirectorioContabilidad->text());
  u.Code_Empresa = Str(Edit_CodeEmpresa->text());
  u.Usuario_Princial = FMainUserCode;
  u.Directorio_Manager = Str(E_Manager->text());
  for (const auto& [box, field] : RightBoxes()) u.*field = box->isChecked();
  u.AccesoHotel = CheckHotel->isChecked();
  u.AccesoRestaurant = CheckRestaurant->isChecked();
  return u;
}

void TUsersMainForm::B_GrabarClick() {
  PageControl1->setCurrentIndex(0);
  B_Grabar->setChecked(true);
  TTarvelTable& users = Users();
  // 2. The checks, in order.
  TSaveFields fields;
  fields.Nombre = Str(E_Nombre->text());
  fields.Descripcion = Str(E_Descripcion->text());
  fields.Clave = Str(E_Clave->text());
  fields.Clave2 = Str(E_Clave2->text());
  fields.Respuesta = Str(E_Respuesta->text());
  fields.Respuesta2 = Str(E_Respuesta2->text());
  fields.KeepsStoredKey = FMode == umEdit && !FStoredKey.empty();
  std::array<bool, 6> prices{};
  for (int i = 0; i < 6; ++i) prices[i] = CheckPrecio[i]->isChecked();
  fields.ArrayPrecios = PriceLevelsText(prices);
  const double scrambler = shell::DataSettings().ClaveEncriptacion;
  const auto failure = CheckSaveFields(fields, [&] {
    const std::string stored =
        fields.Clave.empty() && FMode == umEdit ? FStoredKey : shell::UserKeyStoredText(fields.Clave, scrambler);
    return CheckDuplicate(users, FMode, Trim(fields.Nombre), stored, FEditedCode);
  });
  if (failure) {
    if (!failure->Control.empty())
      if (auto* c = findChild<QWidget*>(Q(failure->Control))) {
        for (QWidget* p = c->parentWidget(); p; p = p->parentWidget())
          if (PageControl1->indexOf(p) >= 0) PageControl1->setCurrentWidget(p);
        c->setFocus();
      }
    B_Grabar->setChecked(false);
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
    B_CancelarClick();
    throw;
  } catch (const std::exception&) {
    B_CancelarClick();
    throw shell::ErrorMessages("El usuario no puede ser grabado.");
  }
  // 9.
  const std::string name = Trim(Str(E_Nombre->text()));
  ResetForm(false);
  if (including) {
    ResetPolicies();
    SettleLayoutFiles(1, FSavedCode, FLayoutNumber);
    B_InsertarClick();
  } else {
    B_CancelarClick();
  }
  // 10.
  if (URL_USERS->findText(Q(name)) < 0) URL_USERS->addItem(Q(name));
  URL_USERS->setEnabled(true);
  URL_USERS->setCurrentIndex(-1);
  StopTimeOut();
  PanelAvanzado->setVisible(false);
}

void TUsersMainForm::SaveSteps() {
  TTarvelTable& users = Users();
  const bool including = FMode == umInclude;
  TUserRecord u = WindowRecord();
  // 5.
  if (including) {
    users.Append();
    u.AccesoRestaurant = true;
    u.StatusPOS = 0;
    u.StatusRep = 0;
  } else {
    if (users.State() != data::TDataSetState::dsEdit) users.Edit();
    if (CheckRestaurant->isHidden()) u.AccesoRestaurant = users.FieldByName("AccesoRestaurant")->AsBoolean();
    if (CheckHotel->isHidden()) u.AccesoHotel = users.FieldByName("AccesoHotel")->AsBoolean();
    if (std::to_string(FEditedCode) == shell::SessionUser().UserCode) ApplyFoldersToSession(u);
  }
  // 6.
  WriteUserRecord(users, u, including, *FMenuTemp);
  users.Post();
  // 7.
  FSavedCode = std::to_string(users.FieldByName("Code")->AsInteger());
  if (!FMainUserCode.empty()) CopyLayoutFiles(FMainUserCode, FSavedCode);
  TPropagation progress;
  progress.ShowPanel = [this](int count) {
    ProgressBar1->setRange(0, count);
    ProgressBar1->setValue(0);
    PanelProgreso->setVisible(true);
    PanelProgreso->raise();
  };
  progress.Step = [this](int done) { ProgressBar1->setValue(done); };
  progress.HidePanel = [this] { PanelProgreso->setVisible(false); };
  progress.Repaint = [] { QCoreApplication::processEvents(); };
  PropagateToDependents(users, FSavedCode, FPolicies, FMenus[mmAdm], *FMenuTemp, progress);
  FPolicies.assign(FPolicies.size(), 0);
}

void TUsersMainForm::B_CancelarClick() {
  if (FMode == umInclude) SettleLayoutFiles(0, "", FLayoutNumber);
  FPicked = false;
  FMainUserCode.clear();
  FMode = umBrowse;
  ResetForm(false);
  ComboSerie->setCurrentIndex(0);
  LabelUser->setVisible(false);
  B_Insertar->setChecked(false);
  B_Editar->setChecked(false);
  B_Borrar->setChecked(false);
  SetSearchCaption(QStringLiteral("Búsqueda"));
  B_Anterior->setEnabled(false);
  B_Siguiente->setEnabled(false);
  B_Cancelar->setEnabled(false);
  FollowButtons();
  if (Users().State() != data::TDataSetState::dsBrowse) Users().Cancel();
  StopTimeOut();
  ResetPolicies();
  UnhookTimeOut();
  PanelAvanzado->setVisible(false);
  SetPageTabs();
}

void TUsersMainForm::B_SalirClick() { Close(); }

void TUsersMainForm::FormKeyDown(int& key, ui::TShiftState shift) {
  if (key == Qt::Key_Escape) {
    key = 0;
    Close();
    return;
  }
  TEForm::FormKeyDown(key, shift);
}

void TUsersMainForm::DoHelpKey() {
  const int context = PageControl1->currentWidget()->property("HelpContext").toInt();
  if (context > 0) SetHelpContext(context);
}

void TUsersMainForm::FormCloseQuery(bool& canClose) {
  static const char* const kAsk[] = {"", "Abandonar Incluir ? ", "Abandonar Edición ? ", "Abandonar Borrar  ? "};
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
  FFiles->SistemaCloseFiles();
  if (shell::InventarioFiles()) shell::InventarioFiles()->InventarioCloseFiles();
  FMenuTemp->Remove();
  action = ui::TCloseAction::caFree;
}

void TUsersMainForm::E_FechaCreacionExit() {
  const TDateTime c = DateOf(E_FechaCreacion), e = DateOf(E_FechaCaduca);
  if (c > 0 && e < c) SetDate(E_FechaCaduca, c);
}

void TUsersMainForm::E_FechaCaducaExit() { E_FechaCreacionExit(); }

void TUsersMainForm::E_StatusExit() {
  if (E_Status->currentIndex() < 0) E_Status->setCurrentIndex(0);
}

bool TUsersMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == E_FechaCreacion) shell::RunHandler([this] { E_FechaCreacionExit(); });
    else if (watched == E_FechaCaduca) shell::RunHandler([this] { E_FechaCaducaExit(); });
    else if (watched == E_Status) shell::RunHandler([this] { E_StatusExit(); });
    else if (auto* e = qobject_cast<QLineEdit*>(watched); e && e != Edit_CodeEmpresa && e != E_DirectorioContabilidad) {
      const auto folders = FolderEdits();
      if (std::find(folders.begin(), folders.end(), e) != folders.end())
        shell::RunHandler([this, e] { E_DirectorioPrivadoExit(e); });
    }
  } else if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if ((watched == Edit_UserMain || watched == Edit_CodeEmpresa) && k->key() == Qt::Key_Backspace) {
      static_cast<QLineEdit*>(watched)->clear();
      if (watched == Edit_UserMain) FMainUserCode.clear();
      return true;
    }
    if (watched == E_FechaCreacion || watched == E_FechaCaduca) {
      const QString t = k->text();
      if (!t.isEmpty() && t.at(0).isPrint() && !t.at(0).isDigit() && t.at(0) != QLatin1Char('/')) return true;
    }
  }
  return TEForm::eventFilter(watched, event);
}

void TUsersMainForm::E_DirectorioPrivadoExit(QLineEdit* Edit) {
  const int tag = ui::TagOf(Edit);
  const auto result = CheckFolderEdit(tag, Str(Edit->text()));
  if (!result) return;
  Edit->setText(Q(result->first));
  throw shell::ErrorMessages(result->second);
}

void TUsersMainForm::OvcAttachedButton1Click(QLineEdit* Edit) {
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

void TUsersMainForm::OvcAttachedButton9Click() {
  const std::string folder = os::WithTrailingDelimiter(Str(E_DirectorioContabilidad->text()));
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
    Edit_CodeEmpresa->setText(Q(LocalTable.FieldByName("CODIGO")->AsString() + "-" +
                                os::WithTrailingDelimiter(LocalTable.FieldByName("UBICACION")->AsString())));
  LocalTable.Close();
}

void TUsersMainForm::SelectDiasChange() {
  const int day = std::max(0, SelectDias->currentIndex());
  const QSignalBlocker block(CheckListDias);
  for (int s = 0; s < 24; ++s)
    CheckListDias->item(s)->setCheckState(FHourGrid[HourGridPosition(day, s)] == '1' ? Qt::Checked : Qt::Unchecked);
}

void TUsersMainForm::CheckListDiasClickCheck(int Slot) {
  if (Slot < 0) return;
  const int day = std::max(0, SelectDias->currentIndex());
  FHourGrid[HourGridPosition(day, Slot)] = CheckListDias->item(Slot)->checkState() == Qt::Checked ? '1' : '0';
}

void TUsersMainForm::SetAllHours(bool On) {
  const int day = std::max(0, SelectDias->currentIndex());
  for (int s = 0; s < 24; ++s) FHourGrid[HourGridPosition(day, s)] = On ? '1' : '0';
  SelectDiasChange();
}

void TUsersMainForm::MarcarTodas1Click(int Tag) { SetAllHours(Tag == 1); }

void TUsersMainForm::BuildHorario() {
  for (int s = 0; s < 24; ++s) CheckListDiasClickCheck(s);
}

void TUsersMainForm::PageControl1Change() {
  QWidget* tab = PageControl1->currentWidget();
  if (!tab) return;
  // The name, its label and frame follow the active tab.
  PanelNombre->setParent(tab);
  PanelNombre->move(4, 4);
  PanelNombre->show();
  if (tab->objectName() == QLatin1String("TabPoliticas")) {
    ShowPolicySlot(CurrentSlot());
    ShowPoliciesCaption();
  }
}

void TUsersMainForm::ShowPoliciesCaption() {
  SetCaption(QStringLiteral("Configuración de Usuarios para ") + E_Descripcion->text());
}

void TUsersMainForm::Act3DClick() { shell::SessionUser().Activar3D = Act3D->isChecked(); }

void TUsersMainForm::B_ConfigMenuClick() {
  std::vector<std::string> handles;
  if (shell::MenuDataModule()) config::B_ConfigMenuClick(this, Str(E_Nombre->text()), FMenus[mmAdm], handles);
}

void TUsersMainForm::FillDesignerData(std::uint8_t* Block) { FillLayoutDesignerData(Block, FEditedCode, Str(Caption())); }

void TUsersMainForm::B_ConfigurarFormasClick() {
  int form = 0;
  for (QRadioButton* r : RadioForma)
    if (r->isChecked()) form = ui::TagOf(r);
  const int code = FMode == umInclude ? 0 : Users().FieldByName("Code")->AsInteger();
  LayoutDesigner().Run(code, FLayoutNumber, form, FMode, [this](std::uint8_t* block) { FillDesignerData(block); });
}

}  // namespace tarvel::config

#include "moc_UsersMainForm.cpp"
