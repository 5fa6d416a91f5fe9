#pragma once
// TForm: the window base of the program, on a Qt top-level widget.
//
// What it gives the windows, in the platform's terms:
// - Name (objectName), Caption (window title), Tag (the "tag" property),
//   KeyPreview and Position (4 = centred on the screen), all Qt properties
//   so form resources set them.
// - The events in the platform's order, as virtual methods: FormCreate once
//   the whole object is built (create windows with TForm::Create<T>, never
//   with plain new); FormShow before the window is shown, FormActivate when
//   it becomes the active window, FormDeactivate; FormCloseQuery and
//   FormClose when it closes; FormDestroy when it is freed (Free, a close
//   action of caFree, or the Free of its owner).
// - Modal runs: ShowModal runs the window until ModalResult becomes non-zero
//   (a button or code sets it; Close sets mrCancel) and returns it. Setting
//   ModalResult asks FormCloseQuery; a refusal sets it back to mrNone.
// - Keys: for each key pressed in the window, first the dialog-key step
//   (DialogKey) when the focused control does not take the key itself
//   (Enter and Escape except in a text editor that takes returns; arrows
//   on buttons), then, with KeyPreview, FormKeyDown, then ControlKeyDown
//   when FormKeyDown changed the key. A key set to 0 is swallowed.
// - Window messages by number (Perform) and the system menu (SystemMenu,
//   WMSysCommand).
//
// Ownership: an owner (Qt parent) frees its owned windows when it is freed.
// Threads: main thread only.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/ui/UiTypes.h"

class QEventLoop;

namespace tarvel::ui {

class TSystemMenu;

class TForm : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int tag READ Tag WRITE SetTag)
  Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
  Q_PROPERTY(int Position READ Position WRITE SetPosition)
  Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)

 public:
  enum : int { poDesigned = 0, poScreenCenter = 4 };

  // Builds a window of class T and runs its FormCreate.
  template <class T, class... Args>
  static T* Create(QWidget* owner, Args&&... args) {
    T* form = new T(owner, std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
  }

  explicit TForm(QWidget* owner = nullptr);
  ~TForm() override;

  // Runs FormDestroy, frees the owned windows, then the window itself.
  void Free();
  // Frees the window once control is back in the event loop.
  void Release();

  QString Name() const { return objectName(); }
  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& caption) { setWindowTitle(caption); }
  int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool on) { FKeyPreview = on; }
  int Position() const { return FPosition; }
  void SetPosition(int position) { FPosition = position; }
  // The help context F1 asks for (0: none; TApplication::HelpContextOf).
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int context) { FHelpContext = context; }

  void Show();
  void Hide();
  // Closes as the platform does: a modal window gets mrCancel (when it has
  // no result yet); otherwise FormCloseQuery, FormClose and the close
  // action.
  void Close();
  // REQUIRES: the window is not visible (std::logic_error otherwise).
  int ShowModal();
  bool IsModal() const { return FModal; }
  int ModalResult() const { return FModalResult; }
  // Ends a modal run's event loop without a result (the application's
  // terminate request; ShowModal then returns mrCancel).
  void EndModalRun();
  void SetModalResult(int result);

  // The focused control of the window (nullptr when none).
  QWidget* ActiveControl() const;
  void SetActiveControl(QWidget* control);
  // Moves the focus to the next (or previous) tab stop of the window.
  void SelectNext(bool forward);

  // Sends a window message: WM_SYSCOMMAND goes to WMSysCommand, everything
  // else to HandleMessage.
  std::intptr_t Perform(unsigned message, std::intptr_t wParam, std::intptr_t lParam);
  void SendSysCommand(int command) { WMSysCommand(command); }
  TSystemMenu& SystemMenu() const { return *FSystemMenu; }

  // Runs FormCreate (TForm::Create does it). With an application object,
  // an exception leaving FormCreate goes to its catch point and the window
  // stays made (the rest of the handler is skipped).
  void AfterConstruction();

  // Activation as the platform delivers it: FormActivate runs once each
  // time the window becomes the active one, FormDeactivate once when it
  // stops being so. Qt's own activation events and the modal runs (below)
  // both go through these, so a window is never activated twice in a row.
  bool Active() const { return FActive; }
  void DeliverActivate();
  void DeliverDeactivate();

  // The modal runs' activation, as on the platform: when a modal window
  // or a message dialog opens, the window that was active is deactivated;
  // when it closes, that window is activated again before the modal run
  // returns. BeginModalActivation returns the window to give back to
  // EndModalActivation.
  static QPointer<TForm> BeginModalActivation();
  static void EndModalActivation(const QPointer<TForm>& previous);
  // The window that last became active (nullptr when none or freed).
  static TForm* ActiveForm();

 protected:
  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormActivate() {}
  virtual void FormDeactivate() {}
  virtual void FormCloseQuery(bool& canClose) {}
  virtual void FormClose(TCloseAction& action) {}
  virtual void FormDestroy() {}
  virtual void FormKeyDown(int& key, TShiftState shift) {}
  // Runs after FormKeyDown changed a key to another non-zero code: the
  // window's own handler of the control sees the new code; the control
  // itself does not get the key.
  virtual void ControlKeyDown(QWidget* control, int& key, TShiftState shift) {}
  // The platform's dialog-key handling: Enter presses the focused button
  // or else the default button; Escape presses a button whose "Cancel"
  // property is true; an arrow on a button moves the focus. True when the
  // key was used.
  virtual bool DialogKey(int key, TShiftState shift);
  // System commands; the base handles the platform's own (SC_CLOSE,
  // SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE) and ignores the rest.
  virtual void WMSysCommand(int command);
  // Window messages; returns the message result.
  virtual std::intptr_t HandleMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    return 0;
  }

  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CloseModal();
  bool RouteKey(QWidget* receiver, int key, TShiftState shift);

  int FTag = 0;
  bool FKeyPreview = false;
  int FPosition = poDesigned;
  int FHelpContext = 0;
  bool FModal = false;
  int FModalResult = mrNone;
  bool FPlaced = false;
  bool FFreeing = false;
  bool FDelivering = false;
  bool FActive = false;
  TCloseAction FModalCloseAction = TCloseAction::caHide;
  QEventLoop* FLoop = nullptr;
  TSystemMenu* FSystemMenu = nullptr;
};

// Frees a window through Free (for std::unique_ptr).
struct TFormFree {
  void operator()(TForm* form) const {
    if (form) form->Free();
  }
};
template <class T>
using TFormPtr = std::unique_ptr<T, TFormFree>;

// Maps a Qt key and its modifiers to the virtual key code and shift state
// (0 for keys without a code).
int VirtualKeyOf(int qtKey);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

}  // namespace tarvel::ui
