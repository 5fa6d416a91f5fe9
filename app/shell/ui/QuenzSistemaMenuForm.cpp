/*
 * Runs the system settings window from log-in to menu commands. Activating the window arms a short
 * timer, whose tick calls StartSession: it connects, opens the system tables, shows the log-in
 * window, applies the user's menu rights and puts the menu up. From then on tool buttons and menu
 * items meet in MenuClick, which picks the action by tag. Errors of the session start and those
 * reaching the program's exception handler end in AppException. FLoginForm keeps a second session
 * from starting while the log-in window is open, and FLostSessionTold keeps a lost server session
 * from being reported again and again.
 */
#include "app/shell/ui/QuenzSistemaMenuForm.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolBar>
#include <QStyle>
#include <QToolButton>
#include <cmath>
#include <cstdio>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/HeadOfficeConfig.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserErrorText.h"
#include "app/shell/data/CompanyStartup.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ImageControl.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/QuenzAboutForm.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/base/EngineError.h"
#include "engine/components/TarvelDataSet.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/Controls.h"
#include "platform/data/DBError.h"
#include "platform/data/Fields.h"
#include "platform/os/Clock.h"
#include "platform/os/FileOps.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/PathText.h"
#include "platform/os/SystemInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_TQuenzSistemaMenuForm.h"

namespace tarvel::shell {

namespace {

// The help folder (a fixed folder name, made absolute when the main
// window is created).
std::string& HelpFolder() {
  static std::string folder = "K7HELP\\";
  return folder;
}

// The screen's work area (without the desktop's panels), where the
// window opens.
QRect WorkArea() {
  // Without a primary screen the full screen size at 0,0 is used, so callers get a rectangle in
  // either case.
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, ui::ScreenWidth(), ui::ScreenHeight());
}

// The program file's name without its folder.
std::string ProgramFileName() { return QFileInfo(ui::TApplication::ExeName()).fileName().toStdString(); }

// Ties a menu item, found by its component name, to the number MenuClick switches on.
struct TMenuTag {
  const char* Item;
  int Tag;
};
// Every number here needs its case in MenuClick, since an unknown one does nothing there. The
// pairs 101/102 and 130/131 are also used in arithmetic (Tag - 101, 131 - Tag), so they cannot be
// renumbered on their own.
constexpr TMenuTag kMenuTags[] = {
    {"Sistema_Configuracion", 0},        {"Sistema_MenuTitulos", 5},        {"Sistema_MenuInstitucion", 7},
    {"Sistema_MenuClasificacion", 11},   {"Sistema_MenuRetenciones", 12},   {"Sistema_MenuUbicaciones", 13},
    {"Sistema_MenuFormatos", 8},         {"Sistema_MenuSalida", 10},        {"Sistema_MenuRespaldo", 50},
    {"Sistema_MenuRecupera", 51},        {"Sistema_MenuUsuarios", 100},     {"Menu_PagosAdicionales", 101},
    {"Menu_Restricciones", 102},         {"Sistema_MenuReindex", 110},      {"Historiza_Bancos", 125},
    {"Historiza_Seriales", 126},         {"Menu_ConfigComprobantes", 127},  {"Menu_Crearterceros", 128},
    {"Menu_Anular", 129},                {"Consultar_AnulacionesVta", 130}, {"Consultar_AnulacionesCom", 131},
    {"Menu_Controles", 132},             {"Menu_Importar", 140},            {"Sistema_MenuAbout", 150},
    {"Sistema_MenuAyuda", 200},
};

// Throws instead of handing out a null reference. Within StartSession the exception is caught and
// shown like a failed connection.
TMenuDataModule& Menus() {
  if (!MenuDataModule()) throw std::logic_error("the menu data module does not exist");
  return *MenuDataModule();
}

// A caption without its first "&", with a blank appended.
QString TitleOf(const std::string& caption) {
  return QString::fromStdString(MenuCaptionToTitle(caption, false, U'&'));
}

}  // namespace

// Returned by reference so that other code can put the launcher in. While it is empty, menu tag 8
// shows a "not available" message instead.
std::function<void()>& LoadEditorLauncher() {
  static std::function<void()> launcher;
  return launcher;
}

TQuenzSistemaMenuForm::TQuenzSistemaMenuForm(QWidget* owner) : TQuenzFileMenuForm(owner), FMenuForm(std::make_unique<Ui::TQuenzSistemaMenuForm>()) {
  setObjectName(QStringLiteral("QuenzSistemaMenuForm"));
  SetCaption(QStringLiteral("Configuración del Sistema"));
  SetHelpContext(1000);
  // The designed parts are first set up on this hidden panel. The buttons then move to the tool
  // bar and the logo to the client area, both outside the panel.
  auto* parts = new QWidget(this);
  parts->hide();
  FMenuForm->setupUi(parts);

  // The tool bar, in order, with its separators.
  ToolBar1->setIconSize(QSize(32, 32));
  auto addButton = [this](QToolButton* button) {
    // A tool bar shows or hides an added widget through its action and not through the widget
    // itself, so the action is kept for SetToolVisible and ToolVisible.
    FToolActions[button] = ToolBar1->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, button] { RunHandler([&] { B_ConfiguracionClick(button); }); });
  };
  auto addSeparator = [this](const char* name) {
    QAction* separator = ToolBar1->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
  };
  addButton(FMenuForm->B_Configuracion);
  addButton(FMenuForm->B_Titulos);
  addButton(FMenuForm->B_Formatos);
  ToolButton5 = addSeparator("ToolButton5");
  addButton(FMenuForm->B_Usuarios);
  ToolButton7 = addSeparator("ToolButton7");
  addButton(FMenuForm->B_Respaldo);
  addButton(FMenuForm->B_Recupera);
  ToolButton1 = addSeparator("ToolButton1");
  addButton(FMenuForm->B_Salir);
  // The layout brings placeholder widgets under these names, now replaced by real separators. The
  // search covers only widgets below the hidden panel, so the separators, which are actions, are
  // not hit; deleting a null result does nothing.
  for (const char* name : {"ToolButton5", "ToolButton7", "ToolButton1"})
    delete parts->findChild<QWidget*>(QString::fromLatin1(name));
  const std::pair<QToolButton*, QStyle::StandardPixmap> icons[] = {
      {FMenuForm->B_Configuracion, QStyle::SP_DirHomeIcon},   {FMenuForm->B_Titulos, QStyle::SP_FileDialogDetailedView},
      {FMenuForm->B_Formatos, QStyle::SP_FileDialogContentsView}, {FMenuForm->B_Usuarios, QStyle::SP_DirLinkIcon},
      {FMenuForm->B_Respaldo, QStyle::SP_DialogSaveButton},   {FMenuForm->B_Recupera, QStyle::SP_DialogOpenButton},
      {FMenuForm->B_Salir, QStyle::SP_DialogCloseButton}};
  for (const auto& [button, icon] : icons) button->setIcon(style()->standardIcon(icon));

  if (QWidget* client = findChild<QWidget*>(QStringLiteral("ClientPanel"))) FMenuForm->LogoImage->setParent(client);
  else FMenuForm->LogoImage->setParent(this);
  // setParent hides a widget, so the logo must be shown again after its move.
  FMenuForm->LogoImage->show();
  FMenuForm->LogoImage->raise();
  // A logo of any size keeps its proportions within the logo's place.
  FMenuForm->LogoImage->SetDrawStyle(ui::TImage::dsProportional);
  FLogoControl = std::make_unique<TImageControl>(*FMenuForm->LogoImage);

  TimerLoad = new ui::TTimer(this);
  TimerLoad->setObjectName(QStringLiteral("TimerLoad"));
  // Stays off until FormActivate arms it. The 1 ms delay lets the activation finish first, so that
  // the session, with its modal log-in, starts from the event loop.
  TimerLoad->SetEnabled(false);
  TimerLoad->SetInterval(1);
  TimerLoad->OnTimer = [this] { TimerLoadTimer(); };
  TimerClock = new ui::TTimer(this);
  TimerClock->setObjectName(QStringLiteral("TimerClock"));
  TimerClock->SetInterval(1000);
  TimerClock->OnTimer = [this] {
    const os::TSystemTime now = os::GetLocalTime();
    const QLatin1Char zero('0');
    // Both numbers are filled to two digits: 9 hours 5 minutes gives "09:05".
    MenuStatusBar->SetPanelText(6, QStringLiteral("%1:%2").arg(now.Hour, 2, 10, zero).arg(now.Minute, 2, 10, zero));
  };
  // Called once by hand, or the panel would stay empty for the first second.
  TimerClock->OnTimer();
  TimerClock->SetEnabled(true);
}

TQuenzSistemaMenuForm::~TQuenzSistemaMenuForm() {
  // The start-up library stays loaded until the process ends.
}

TQuenzPasswordForm* TQuenzSistemaMenuForm::LoginForm() const { return FLoginForm; }

// A library that does not load raises an exception, which also leaves FormCreate before the sizes
// and the help file are set.
void TQuenzSistemaMenuForm::LoadStartupLibrary() {
  FStartupLibrary = suite::LoadLibrary(kStartupLibrary);
  if (!FStartupLibrary) throw suite::EDLLLoadError(suite::DllLoadErrorText(kStartupLibraryShownName));
  FGetDllData = suite::GetProcAddress(FStartupLibrary, "GetDllData");
}

void TQuenzSistemaMenuForm::FormCreate() {
  TQuenzFileMenuForm::FormCreate();
  LoadStartupLibrary();
  // Nine tenths of the work area: the window, its frame and title must fit
  // on the screen beside the desktop's panels.
  setMinimumHeight(static_cast<int>(std::trunc(WorkArea().height() * 0.9)));
  setMinimumWidth(static_cast<int>(std::trunc(WorkArea().width() * 0.9)));
  HelpFolder() = InstallationFolder() + HelpFolder();
  // The file is looked for with its extension, but the application gets the name without it. If
  // the file is missing, HelpFile stays as it was.
  if (os::FileExists(os::NativePathFromUtf8(HelpFolder() + "USUARIOS.HLP"))) {
    if (ui::TApplication* app = ui::Application())
      app->HelpFile = QString::fromStdString(os::NativePathFromUtf8(HelpFolder() + "USUARIOS"));
  }
  EFormGlobals().KeyBindingSwitch = false;
  EFormGlobals().KeyEditorSwitch = false;
}

void TQuenzSistemaMenuForm::FormShow() {
  TQuenzFileMenuForm::FormShow();
  // A minimum of the whole screen would push the frame, the close box and
  // the status bar off it: the minimum stays that of the creation.
  PlaceOnWorkArea();
  // Both items must exist, or the caption stays as designed. The "&" of the deposits caption is
  // taken out, so the new caption has just the one before "Restricción" as its shortcut mark.
  if (TMenuItem* restrictions = Menus().FindComponent("Menu_Restricciones")) {
    if (TMenuItem* deposits = Menus().FindComponent("Menu_Depositos"))
      restrictions->SetCaption("&Restricción de " + MenuCaptionToTitle(deposits->Caption(), false, U'&'));
  }
}

void TQuenzSistemaMenuForm::PlaceOnWorkArea() {
  const QRect area = WorkArea();
  // The frame the window system puts around the window, once it is known.
  const QRect inner = geometry(), outer = frameGeometry();
  // setGeometry places the inside of a window, so the frame has to come off the area first. With a
  // 30 pixel title and 1 pixel on the other sides, an area of 1920 x 1040 at 0,0 gives 1918 x 1009
  // at 1,30. Before the frame is known both rectangles are equal and the margins are zero.
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  setGeometry(area.marginsRemoved(frame));
  // The geometry is set before maximizing, so it is what the window goes back to when it is
  // restored.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void TQuenzSistemaMenuForm::FormActivate() {
  TQuenzFileMenuForm::FormActivate();
  // Once the program is ending no session starts again: the end comes
  // before any timer, as on the platform.
  if (ui::Application() && ui::Application()->Terminated()) return;
  // While the log-in window is up, an activation of this window must not arm the timer, or a
  // second session would start underneath the first.
  if (!FLoginForm) TimerLoad->SetEnabled(true);
}

void TQuenzSistemaMenuForm::TimerLoadTimer() {
  // Switched off first: StartSession runs modal windows whose event loops would otherwise let the
  // 1 ms timer fire again.
  TimerLoad->SetEnabled(false);
  StartSession(true);
}

void TQuenzSistemaMenuForm::StartSession(bool TerminateOnFailure) {
  try {
    TSistemaFiles& files = *SistemaFiles();
    // Holds for the set-up only and is cleared once the menu is in place. A start that returns
    // early or throws leaves it set.
    files.EndOnMissingTable = true;
    files.Connect(true);
    // With a session there again, the next loss is news and may be told once more.
    if (!files.RemoteSessionLost()) FLostSessionTold = false;
    // No server to work through: the message has been given, and the
    // window stays as it is, so that the connection can be corrected in
    // "Datos Empresa" or the program left. Nothing else is tried (every
    // table would ask the server for another log-in).
    if (files.RemoteSetupFailed()) return;
    files.SistemaOpenFiles();

    // Date format.
    TSessionSettings& session = SessionSettings();
    session.FormatoFecha = "dd/mm/yyyy";
    session.FechaMesPrimero = false;
    // Day first is the default. It stays if the table is not open, the field is missing or its
    // value is anything but 1.
    if (files.F_CONFIGINIT->Active()) {
      data::TField* format = files.F_CONFIGINIT->FindField("FORMATOFECHA");
      if (format && format->AsInteger() == 1) {
        TFormatSettings& f = GetFormatSettings();
        const std::string sep(1, f.DateSeparator);
        f.ShortDateFormat = "MM" + sep + "dd" + sep + "yyyy";
        session.FormatoFecha = "mm/dd/yyyy";
        os::TSystemTime now = os::GetLocalTime();
        char text[32];
        // Always ten characters with "/" between them: 5 March 2024 becomes "03/05/2024".
        // ShortDateFormat, in contrast, takes the separator from the format settings.
        std::snprintf(text, sizeof text, "%02u/%02u/%04u", now.Month, now.Day, now.Year);
        CommonSettings().FallbackDateText = std::string(text).substr(0, 10);
        session.FechaMesPrimero = true;
        MenuStatusBar->SetPanelText(5, QString::fromStdString(CommonSettings().FallbackDateText));
      }
    }

    // Set before the log-in window is made, so errors that reach the handler while it is up are
    // already told by AppException.
    SetProgramExceptionHandler([this](std::exception_ptr e) { AppException(e); });

    // While the log-in window is up nobody is logged in: the rights of the
    // last session go before the window (and its system menu) is made.
    TSessionUser& user = SessionUser();
    user.UserCode.clear();
    user.AllowSystem = false;
    user.HidePrinter = false;

    TQuenzPasswordForm* login = ui::TForm::Create<TQuenzPasswordForm>(this);
    // Set before ShowModal, because FormActivate reads it while the modal window runs.
    FLoginForm = login;
    login->ModuleNumber = 6;
    login->ForgottenKeyAllowed = true;
    // UsersExist is known as soon as the window has been created. Without users there is nobody to
    // log in: the window is freed unshown and access to the system is granted.
    if (login->UsersExist) {
      login->TerminateOnFailure = TerminateOnFailure;
      ui::TFormPtr<TQuenzPasswordForm> owned(login);
      login->ShowModal();
      // Read before the window is freed on the next line.
      const bool result = login->Result;
      owned.reset();
      FLoginForm = nullptr;
      // No menu is set after a refusal. Ending the program is the log-in window's part, as
      // TerminateOnFailure told it.
      if (!result) return;
      // Reads the menu rights from the current row of the users table. It therefore relies on the
      // log-in having left the table on that user, and must come before the tables are closed.
      ApplyMenuPermissions(files.F_USUARIOS->FieldByName("NameMenuADM"), Menus().AdminMenu);
      files.SistemaCloseFiles();
    } else {
      login->Free();
      FLoginForm = nullptr;
      SessionUser().AllowSystem = true;
    }

    // After a log-in ApplyMenuPermissions has put AdminMenu on the bar. This window works with
    // SistemaMenu, so it is set here for both branches.
    MenuBar1->SetMenu(&Menus().SistemaMenu);
    AssignMenuTags();
    files.EndOnMissingTable = false;  // the session runs

    if (!session.NombreUsuario.empty()) {
      MenuStatusBar->SetPanelStyle(1, ui::TStatusBar::psText);
      MenuStatusBar->SetPanelText(1, QString::fromStdString(session.NombreUsuario));
    } else {
      MenuStatusBar->SetPanelStyle(1, ui::TStatusBar::psOwnerDraw);
      MenuStatusBar->SetPanelText(1, QString::fromStdString(os::ComputerName()));
    }
    SetWindowCaption();
    if (TMenuItem* item = Menus().FindComponent("Sistema_MenuClasificacion"))
      item->SetCaption(StripTrailingColon(session.NameClasificacion));
    if (TMenuItem* source = Menus().FindComponent("Menu_Configuracion")) {
      if (TMenuItem* item = Menus().FindComponent("Sistema_MenuTitulos")) item->SetCaption(source->Caption());
      // The full caption must go in first, because ShortButtonCaption makes both the short text
      // and the tool tip from it.
      FMenuForm->B_Titulos->setText(QString::fromStdString(source->Caption()));
      ShortButtonCaption(FMenuForm->B_Titulos);
    }
  } catch (...) {
    // The connection or the system tables failed: shown once, then, as
    // the flag asks, the program ends (otherwise every activation after
    // the dialogs would start the session, and the dialogs, again).
    FLoginForm = nullptr;
    AppException(std::current_exception());
    if (TerminateOnFailure) {
      // Closing the error dialogs may have activated this window and, with FLoginForm empty, armed
      // the timer again.
      TimerLoad->SetEnabled(false);
      TerminateApplication();
    }
  }
}

void TQuenzSistemaMenuForm::SetWindowCaption() {
  const TCompanyHeader& h = CompanyHeader();
  SetCaption(QString::fromStdString(h.TituloModulo + " - " + h.NombreEmpresa));
}

void TQuenzSistemaMenuForm::AppException(std::exception_ptr E) {
  // an operation ended on purpose says nothing
  try {
    // A first rethrow only sorts out EAbort, so that an operation ended on purpose does not even
    // beep. Other types fall through to the second rethrow below.
    std::rethrow_exception(E);
  } catch (const data::EAbort&) {
    return;
  } catch (...) {
  }
  BeepExclamation();
  const std::string program = ProgramFileName();
  // A server that no longer has the program's session refuses every
  // request alike: the user is told once, in the program's words, and the
  // windows can then be left (their edits are dropped locally).
  // Once told, the refusals that follow (each window still reading or
  // saving) say nothing more until the session is set up again.
  auto sessionLost = [&](unsigned Code) {
    // True means that nothing more is to be shown. Other codes, and this one while the session is
    // not reported lost, give false and get the ordinary dialogs.
    if (Code != TARVEL_REMOTECONNECT) return false;
    if (FLostSessionTold) return true;
    if (SistemaFiles() == nullptr || !SistemaFiles()->RemoteSessionLost()) return false;
    // Set before the dialog opens: while it is up, other windows can still run into the same
    // refusal and would each bring their own message.
    FLostSessionTold = true;
    ui::MessageDlg(kDatabaseErrorPrefix + program + ".Error:# " + std::to_string(Code) + "\r" + kLostSessionMessage,
                   ui::TMsgDlgType::mtError, ui::mbOK);
    return true;
  };
  // The handlers are tried from top to bottom, so the program's own types must stay ahead of
  // std::exception. An engine error gives two dialogs, the code first and then the text for the
  // user.
  try {
    std::rethrow_exception(E);
  } catch (const ETarvelEngineError& e) {
    if (sessionLost(e.ErrorCode)) return;
    ui::MessageDlg(kDatabaseErrorPrefix + program + "." + TSistemaFiles::ExtractErrorCode(e.what()),
                   ui::TMsgDlgType::mtError, ui::mbOK);
    ui::MessageDlg(kProgramErrorPrefix + program + "\rError : " + UserErrorText(e.what()), ui::TMsgDlgType::mtError,
                   ui::mbOK);
  } catch (const EEngineDataSetError& e) {
    if (sessionLost(e.ErrorCode)) return;
    // The engine's error met while a table was edited, posted or deleted
    // (a record locked by another user, a duplicate key): an engine error
    // all the same.
    ui::MessageDlg(kDatabaseErrorPrefix + program + "." + TSistemaFiles::ExtractErrorCode(e.what()),
                   ui::TMsgDlgType::mtError, ui::mbOK);
    ui::MessageDlg(kProgramErrorPrefix + program + "\rError : " + UserErrorText(e.what()), ui::TMsgDlgType::mtError, ui::mbOK);
  } catch (const ErrorMessages& e) {
    ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtError, ui::mbOK);
  } catch (const std::exception& e) {
    ui::MessageDlg(kProgramErrorPrefix + program + "\rError : " + UserErrorText(e.what()), ui::TMsgDlgType::mtError,
                   ui::mbOK);
  } catch (...) {
    ui::MessageDlg(kProgramErrorPrefix + program + "\rError : ", ui::TMsgDlgType::mtError, ui::mbOK);
  }
}

// A null field counts as an empty list. BranchCheck comes before the menu goes back on the bar,
// because it too shows and hides items; the bar is emptied and filled again since the items have
// changed beneath it.
void TQuenzSistemaMenuForm::ApplyMenuPermissions(data::TField* Field, TMenu& Menu) {
  TMenuPermissionArray entries{};
  ParseMenuList(Field ? Field->AsString() : std::string(), entries);
  ApplyMenuLines(Menu, entries);
  BranchCheck();
  MenuBar1->SetMenu(nullptr);
  MenuBar1->SetMenu(&Menu);
}

// Role 2 may go on only with a head office configuration that exists and grants access; otherwise
// the program is asked to end. Sucursales1 shows for role 0 alone.
void TQuenzSistemaMenuForm::BranchCheck() {
  ClearHeadOfficeConfig();
  const int role = BranchRole();
  // TerminateApplication only asks for the end, so the tables are closed after it, and the lines
  // that follow a refusal still run.
  auto refuse = [](const char* message) {
    BeepExclamation();
    ui::MessageDlg(std::string(message), ui::TMsgDlgType::mtError, ui::mbOK);
    TerminateApplication();
    SistemaFiles()->SistemaCloseFiles();
  };
  if (role == 2) {
    if (HeadOfficeConfigExists()) {
      ReadHeadOfficeConfig();
      if (HeadOfficeConfig()[kHeadOfficeAdminAccess] != 0) {
        const bool users = HeadOfficeConfig()[kHeadOfficeUsersMenu] != 0;
        SetToolVisible(FMenuForm->B_Usuarios, users);
        // The separator in front of the users button goes with it. The one behind stays, so the
        // neighbouring groups are still parted by a single line.
        ToolButton5->setVisible(users);
        if (TMenuItem* group = Menus().FindComponent("Usuarios1")) group->SetVisible(users);
      } else {
        refuse(kBranchNotAllowed);
      }
    } else {
      refuse(kBranchNotRegistered);
    }
  }
  if (TMenuItem* prices = Menus().FindComponent("Sucursales1")) prices->SetVisible(role == 0);
}

// Keeps the first letter and up to limit more, the rest in small letters, with "..." when
// something was cut. At a width of 800 the limit is 9, so "&Configuración" becomes
// "Configurac...". A short text keeps the blank added at its end: "Salir" becomes "Salir ".
QString TQuenzSistemaMenuForm::ShortCaptionFor(const QString& Text, int ScreenWidth) {
  QString s = Text;
  if (int amp = s.indexOf('&'); amp >= 0) s.remove(amp, 1);
  s = s.toUpper() + ' ';
  int limit = ScreenWidth <= 700 ? 6 : ScreenWidth <= 1000 ? 9 : 14;
  // Each W met lowers the limit, and with it the end of this loop. "WEB WORLD" at a width of 700
  // starts with 6, falls to 5 at the first W and to 4 at the second, and gives "Web w...".
  for (int i = 0; i < limit && i < s.size(); ++i) {
    if (s[i] == 'W') --limit;
  }
  QString caption = s.left(1) + s.mid(1, limit).toLower();
  if (s.trimmed().size() > limit + 1) caption += QStringLiteral("...");
  return caption;
}

// The tool tip carries the full text without its "&". Call it with the full text on the button: a
// second call would shorten the tool tip as well.
void TQuenzSistemaMenuForm::ShortButtonCaption(QToolButton* Button) {
  QString text = Button->text();
  Button->setText(ShortCaptionFor(text, ui::ScreenWidth()));
  if (int amp = text.indexOf('&'); amp >= 0) text.remove(amp, 1);
  Button->setToolTip(text + ' ');
}

void TQuenzSistemaMenuForm::SetToolVisible(QWidget* Button, bool Visible) {
  auto it = FToolActions.find(Button);
  if (it != FToolActions.end()) it->second->setVisible(Visible);
}

bool TQuenzSistemaMenuForm::ToolVisible(QWidget* Button) const {
  auto it = FToolActions.find(Button);
  return it != FToolActions.end() && it->second->isVisible();
}

void TQuenzSistemaMenuForm::AssignMenuTags() {
  for (const TMenuTag& t : kMenuTags) {
    TMenuItem* item = Menus().FindComponent(t.Item);
    // A menu without one of the items is accepted; the others still get their tags.
    if (!item) continue;
    item->SetTag(t.Tag);
    // Tag and caption are read from the item at the click, so captions that StartSession sets
    // after this call are the ones passed on.
    item->OnClick = [this](TMenuItem& sender) { MenuClick(sender.Tag(), sender.Caption()); };
  }
}

// The button carries its tag from the layout. It must be the number of the matching menu item,
// since both end in the same switch.
void TQuenzSistemaMenuForm::B_ConfiguracionClick(QToolButton* Button) {
  MenuClick(ui::TagOf(Button), Button->text().toStdString());
}

// Nothing runs when the window cannot be made. Without FreeAfter the window stays with its owner,
// which is this window. After a failure the window is freed if so asked, After is skipped and the
// exception goes on.
void TQuenzSistemaMenuForm::OpenModal(const std::string& ClassName, const std::function<void(ui::TForm&)>& Prepare,
                                      bool FreeAfter, const std::function<void(ui::TForm&)>& After) {
  ui::TForm* form = MakeWindow(ClassName, this);
  if (!form) return;
  // The window may be deleted while it runs. The guard then turns null, and neither After nor Free
  // touches it.
  QPointer<ui::TForm> guard(form);
  try {
    if (Prepare) Prepare(*form);
    form->ShowModal();
  } catch (...) {
    if (FreeAfter && guard) guard->Free();
    throw;
  }
  // After gets the window itself, so it has to run before the window is freed.
  if (After && guard) After(*guard);
  if (FreeAfter && guard) guard->Free();
}

namespace {
// Makes ClassName as its interface, prepares it, runs it modally and frees
// it (also when the run fails). A window not yet built shows the
// registry's message and nothing runs.
template <class Interface>
void RunModalAs(const char* ClassName, QWidget* Owner, const std::function<void(Interface&, ui::TForm&)>& Prepare,
                const std::function<void()>& After = nullptr) {
  auto made = MakeWindowAs<Interface>(ClassName, Owner);
  if (!made) return;
  Prepare(*made.Window, *made.Form);
  made.Form->ShowModal();
  // The window is gone before After runs, so After must not refer to it. An exception from Prepare
  // or ShowModal skips After.
  made.Form.reset();
  if (After) After();
}

// Keeps Form in a global instance while it lives in the caller's scope.
class TGlobalInstance {
 public:
  TGlobalInstance(QPointer<ui::TForm>& Slot, ui::TForm* Form) : FSlot(Slot) { FSlot = Form; }
  ~TGlobalInstance() { FSlot.clear(); }
  // Not copyable, because the end of a copy would empty the global instance while the window is
  // still in use.
  TGlobalInstance(const TGlobalInstance&) = delete;
  TGlobalInstance& operator=(const TGlobalInstance&) = delete;

 private:
  QPointer<ui::TForm>& FSlot;
};

// The accounting windows (Tags 127, 128): shown only when an accounting
// package is installed.
void RunIfAccounting(TMadeWindow<IAccountingWindow>& Made) {
  if (Made.Window->ContabilidadInstalada(true)) Made.Form->ShowModal();
}
}  // namespace

// The one entry for menu items and tool buttons. Caption matters only to the windows that take
// their title from it (tags 7, 101 and 102).
void TQuenzSistemaMenuForm::MenuClick(int Tag, const std::string& Caption) {
  auto withHelp = [](int Context) { return [Context](ui::TForm& form) { form.SetHelpContext(Context); }; };
  switch (Tag) {
    case 0: OpenModal(kCompanyFileClass, nullptr, true); break;
    case 5: {
      // Created, prepared and shown; this window frees it when it goes.
      auto made = MakeWindowAs<IPreparedWindow>(kSystemParametersClass, this);
      if (!made) break;
      // release gives up the ownership but not the window, so made.Window can still be used on the
      // next line.
      ui::TForm* form = made.Form.release();
      made.Window->Prepare();
      form->ShowModal();
      break;
    }
    case 7: {
      auto made = MakeWindowAs<ITitledWindow>(kInstitutionsClass, this);
      if (!made) break;
      ui::TForm* form = made.Form.release();  // this window frees it when it goes
      made.Window->SetTitle(TitleOf(Caption).toStdString());
      form->ShowModal();
      break;
    }
    case 8:
      if (LoadEditorLauncher()) LoadEditorLauncher()();
      else ui::MessageDlg(WindowNotAvailableText("LoadEditor"), ui::TMsgDlgType::mtInformation, ui::mbOK);
      break;
    case 10: Close(); break;
    case 11: OpenModal(kClassificationsClass, nullptr, true); break;
    case 12: OpenModal(kRetentionTypesClass, nullptr, true); break;
    case 13: OpenModal(kLocationsClass, nullptr, true); break;
    case 50: OpenModal(kBackupClass, withHelp(6500), true); break;
    case 51: OpenModal(kRestoreClass, withHelp(6750), true); break;
    case 100: OpenModal(kUsersClass, nullptr, true); break;
    case 101:
    case 102:
      RunModalAs<ILoadTagWindow>(kPaymentMethodsClass, this, [&Caption, Tag](ILoadTagWindow& window, ui::TForm& form) {
        form.SetCaption(TitleOf(Caption));
        // 101 gives load tag 0 and 102 gives 1; one window class serves both commands.
        window.SetLoadTag(Tag - 101);
      });
      break;
    case 110:
      RunModalAs<IModeWindow>(kReindexClass, this, [](IModeWindow& window, ui::TForm& form) {
        window.SetMode(0);
        form.SetHelpContext(7000);
      });
      break;
    case 125: OpenModal(kBankHistoryClass, nullptr, true); break;
    case 126: OpenModal(kSerialHistoryClass, nullptr, true); break;
    case 127: {
      auto templates = MakeWindowAs<IAccountingWindow>(kVoucherTemplatesClass, this);
      if (!templates) break;
      ui::TFormPtr<ui::TForm> details(MakeWindow(kVoucherDetailsClass, this));
      // Not shown from here, the details window can be reached through the global instance while
      // the templates run. Declared last, keep goes first and empties the instance before the
      // window is freed.
      TGlobalInstance keep(QuenzConsolidaDetallesForm(), details.get());
      RunIfAccounting(templates);
      break;
    }
    case 128: {
      auto parties = MakeWindowAs<IAccountingWindow>(kThirdPartiesClass, this);
      if (parties) RunIfAccounting(parties);
      break;
    }
    case 129: {
      ui::TFormPtr<ui::TForm> voiding(MakeWindow(kVoidingClass, this));
      if (!voiding) break;
      // Declared after the window's pointer, so the global instance is emptied before the window
      // is freed.
      TGlobalInstance keep(QuenzUnitAnularForm(), voiding.get());
      voiding->ShowModal();
      break;
    }
    case 130:
    case 131:
      RunModalAs<IVoidedInquiry>(
          kVoidedInquiryClass, this,
          [Tag](IVoidedInquiry& window, ui::TForm& form) {
            // 130 gives 1, the sales inquiry; 131 gives 0, the purchases inquiry, which also gets
            // its own heading for the cost column. Once the window is freed, the history folder is
            // set to the data folder.
            const int kind = 131 - Tag;
            window.SetKind(kind);
            if (kind == 1) {
              form.SetCaption(QStringLiteral("Consultar anulaciones de Ventas"));
            } else {
              form.SetCaption(QStringLiteral("Consultar anulaciones de Compras"));
              window.SetItemsHeaderTitle(kVoidedCostSection, kVoidedCostTitle);
            }
          },
          [] { FolderSettings().DirectorioTablasHistoria = FolderSettings().DirectorioDatos; });
      break;
    case 132:
      RunModalAs<IDateRangeWindow>(kControlNumbersClass, this, [](IDateRangeWindow& window, ui::TForm&) {
        window.SetDateRange(SessionSettings().FechaInicioPeriodo, SessionSettings().FechaFinPeriodo);
      });
      break;
    case 140: OpenModal(kPriceExchangeClass, nullptr, true); break;
    case 150: {
      ui::TFormPtr<TQuenzAboutForm> about(ui::TForm::Create<TQuenzAboutForm>(this));
      about->ShowModal();
      about.reset();
      // Built anew from CompanyHeader, so a header changed in the meantime shows in the title.
      SetWindowCaption();
      break;
    }
    case 200:
      if (ui::TApplication* app = ui::Application()) app->HelpContext(1000);
      break;
    default: break;
  }
}

std::intptr_t TQuenzSistemaMenuForm::HandleMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
  if (message == kRestoreApplicationMessage) {
    // A window that is not minimized is left alone. showNormal also ends the maximized state, so
    // the window comes back with the geometry PlaceOnWorkArea gave it, unless it was moved or
    // resized since.
    if (isMinimized()) showNormal();
    return 0;
  }
  return TQuenzFileMenuForm::HandleMessage(message, wParam, lParam);
}

}  // namespace tarvel::shell

#include "moc_QuenzSistemaMenuForm.cpp"
