#pragma once
// TQuenzSistemaMenuForm ("Configuración del Sistema", help context 1000):
// the program's main window.
//
// Creation loads the suite's start-up library "K7Dll00.DLL" and keeps it
// for the whole run (its GetDllData entry is looked up, never called); a
// missing library raises EDLLLoadError ("K7DLL00.Dll No puede ser
// Cargado"), which the application shows, and the rest of the creation
// handler (size limits, help file, key switches) is skipped.
//
// Session start: every activation with no log-in window present arms the
// 1 ms TimerLoad, whose tick runs StartSession(true): connection, system
// tables, date format, the program-wide exception handler, the log-in
// window, the user's permission lines on AdminMenu with the branch check,
// the system menu on the menu bar with its Tags, the status panels, the
// caption "title - company". Because the window is activated again after
// every modal window and message dialog of the program, the session start
// (and the log-in) follows every return to it; cancelling the log-in ends
// the program.
//
// An exception leaving StartSession is shown by AppException and, with
// the terminate-on-failure flag, ends the program (one showing of the
// dialogs, not one per activation).
//
// Dispatcher (MenuClick): the Tag of the clicked item or tool button opens
// its window modally through the window registry (WindowRegistry.h); a
// window not yet built shows the registry's not-available message. What
// the dispatcher hands a window goes through the interfaces of
// WindowContracts.h (caption and help context through the form itself).
//
// Threads: main thread only.

#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <memory>

#include "app/shell/ui/QuenzFileMenuForm.h"
#include "platform/suite/SuiteLibrary.h"

class QAction;
class QToolButton;

namespace Ui {
class TQuenzSistemaMenuForm;
}

namespace tarvel::ui {
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::data {
class TField;
}

namespace tarvel::shell {

class TQuenzPasswordForm;
class TImageControl;

inline constexpr const char* kStartupLibrary = "K7Dll00.DLL";
inline constexpr const char* kStartupLibraryShownName = "K7DLL00.Dll";
inline constexpr int kRestoreApplicationMessage = 1074;  // WM_USER + 50
inline constexpr const char* kBranchNotAllowed = "El acceso a este módulo no está autorizado por el administrador.";
inline constexpr const char* kBranchNotRegistered =
    "La Sucursal no ha sido registrada, seleccione el Módulo Administrativo para este procedimiento.";
inline constexpr const char* kDatabaseErrorPrefix = "Error de base de datos en programa : ";
inline constexpr const char* kProgramErrorPrefix = "Se ha presentado un error durante la ejecución del programa : ";
// Follows the database-error line when the server no longer has the
// program's session (it was started again): told once per loss.
inline constexpr const char* kLostSessionMessage =
    "La conexión con el servidor de datos se ha perdido y el servidor ya no reconoce esta sesión. "
    "Los cambios no grabados se descartan: cierre la ventana y el sistema le pedirá iniciar la sesión nuevamente.";

// The print-format designer launcher (Tag 8); unset until the reports
// layer provides it, when Tag 8 shows the not-available message.
std::function<void()>& LoadEditorLauncher();

class TQuenzSistemaMenuForm : public TQuenzFileMenuForm {
  Q_OBJECT

 public:
  explicit TQuenzSistemaMenuForm(QWidget* owner);
  ~TQuenzSistemaMenuForm() override;

  QAction* ToolButton5 = nullptr;
  QAction* ToolButton7 = nullptr;
  QAction* ToolButton1 = nullptr;
  ui::TTimer* TimerLoad = nullptr;
  // Keeps status panel 6 at the time of day (hh:mm).
  ui::TTimer* TimerClock = nullptr;

  // The start-up library while loaded, and its entry point.
  suite::HMODULE StartupLibrary() const { return FStartupLibrary; }
  // The log-in window while the session start shows it, else nullptr.
  TQuenzPasswordForm* LoginForm() const;
  void* GetDllData() const { return FGetDllData; }

  // The logo control the start-up data check fills.
  TImageControl& LogoControl() { return *FLogoControl; }

  void TimerLoadTimer();
  void StartSession(bool TerminateOnFailure);
  void AppException(std::exception_ptr E);
  // Applies the permission list in Field (a BLOB of the users table) to
  // Menu, runs the branch check, then sets the menu bar's menu to Menu.
  void ApplyMenuPermissions(data::TField* Field, TMenu& Menu);
  void AssignMenuTags();
  // Sender: a menu item (TMenuItem) or a tool button (its "tag").
  void MenuClick(int Tag, const std::string& Caption);
  void B_ConfiguracionClick(QToolButton* Button);
  void BranchCheck();
  void ShortButtonCaption(QToolButton* Button);
  // The caption rule of ShortButtonCaption for a screen ScreenWidth
  // pixels wide.
  static QString ShortCaptionFor(const QString& Text, int ScreenWidth);

  // Shows or hides a tool button with its place on the tool bar.
  void SetToolVisible(QWidget* Button, bool Visible);
  bool ToolVisible(QWidget* Button) const;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  std::intptr_t HandleMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;

 private:
  void LoadStartupLibrary();
  void SetWindowCaption();
  // Opens the window over the whole work area, frame and title counted.
  void PlaceOnWorkArea();
  void OpenModal(const std::string& ClassName, const std::function<void(ui::TForm&)>& Prepare, bool FreeAfter,
                 const std::function<void(ui::TForm&)>& After = nullptr);

  suite::HMODULE FStartupLibrary = 0;
  void* FGetDllData = nullptr;
  std::unique_ptr<TImageControl> FLogoControl;
  std::map<QWidget*, QAction*> FToolActions;
  // The loss of the program's session with the server has been told; the
  // next session start that finds the session alive clears it.
  bool FLostSessionTold = false;
  // The log-in window while the session start shows it.
  QPointer<TQuenzPasswordForm> FLoginForm;

 private:
  // The buttons of the tool bar, made on a hidden holder and moved there.
  std::unique_ptr<Ui::TQuenzSistemaMenuForm> FMenuForm;
};

}  // namespace tarvel::shell
