#pragma once
// TApplication: the program's application object (global Application()).
//
// What it gives the program, in the platform's terms:
// - Creation order: CreateForm makes the program's windows one after the
//   other; the first window made is the main form. An exception leaving a
//   window's creation handler is handed to HandleException and creation
//   goes on (the window exists; the rest of its handler is skipped).
// - Run: shows the main form and runs the event loop until the main form
//   closes or Terminate is asked. Closing the main form asks Terminate.
// - Terminate: ends every modal run still open (their ShowModal returns
//   mrCancel, a message dialog its cancel) and the main loop.
// - One catch point: every exception leaving an event handler reaches
//   HandleException, which calls OnException when it is set and
//   ShowException (an error dialog with the exception's message)
//   otherwise. The layer catches where its own code hands control back to
//   Qt (a window's events and key routing, timers, and the shell's
//   RunHandler around signal handlers), because Qt's own frames are not
//   built to unwind; notify catches whatever still gets that far. Modal
//   runs are event handlers' callees: what leaves one reaches the catch
//   point of the event that ran it.
// - OnMessage: called for every keyboard key and mouse movement or click
//   the application receives, before any window sees it (the record
//   editors' inactivity watch restarts its count there). Setting Handled
//   drops the input. A key forwarded inside the layer counts once.
// - Help: HelpFile and HelpContext; Beep. F1 (no shift key) in a window,
//   once the window's own key handling has seen it, asks HelpContext for
//   the help context of the focused control: the first non-zero
//   "HelpContext" of the control and its parents up to the window (a page
//   control gives its current page's); nothing when all are zero.
//
// - AutoSelect: every edit (QLineEdit) selects its whole text when the
//   focus comes to it by the keyboard, by the program or by the return to
//   its window; not when a mouse click or a closing pop-up menu gives it.
// - A read-only edit shows the window's colour instead of the entry
//   colour, unless the window gave it a colour of its own.
//
// Threads: main thread only.

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

#include "platform/ui/Form.h"

namespace tarvel::ui {

// One input message as OnMessage sees it.
struct TMsg {
  unsigned Message = 0;  // WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE, WM_LBUTTONDOWN ...
  std::intptr_t WParam = 0;  // the virtual key code for keys
  std::intptr_t LParam = 0;
  QObject* Receiver = nullptr;
};

enum : unsigned {
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,  // after the WM_KEYDOWN of a key that types a character
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_MOUSEWHEEL = 0x020A,
};

class TApplication : public QApplication {
  Q_OBJECT
 public:
  // REQUIRES: no QApplication exists yet; argc and argv outlive it.
  // Keeps the C library's numeric locale at "C" whatever LANG says.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // The platform's initialization step: the help file becomes empty and
  // the terminate request is cleared.
  void Initialize();

  // Makes a window of class T owned by the application (no owner window)
  // and stores it in Reference. The first window made this way is the
  // main form.
  template <class T, class... Args>
  T* CreateForm(T*& Reference, Args&&... args) {
    Reference = nullptr;
    T* form = new T(nullptr, std::forward<Args>(args)...);
    Reference = form;
    Adopt(form);
    form->AfterConstruction();
    return form;
  }
  TForm* MainForm() const { return FMainForm; }
  // Frees every window made with CreateForm, the last made first.
  void DestroyForms();

  // Shows the main form (when there is one) and runs the event loop until
  // Terminate. Returns at once when Terminate was asked before.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // The one catch point's handling of Error.
  void HandleException(std::exception_ptr Error);
  // The default display: an error dialog with the message.
  void ShowException(std::exception_ptr Error);
  std::function<void(std::exception_ptr Error)> OnException;

  std::function<void(const TMsg& Msg, bool& Handled)> OnMessage;

  // The help file (without extension; empty: no help). HelpContext asks
  // the help viewer (OnHelp, the desktop's opener by default) to show the
  // context; false when there is no help file or the viewer refused.
  QString HelpFile;
  bool HelpContext(int Context);
  std::function<bool(const QString& File, int Context)> OnHelp;
  // The help context F1 uses for Control (0: none).
  static int HelpContextOf(QWidget* Control);

  // The default beep (OnBeep when set).
  void Beep();
  std::function<void()> OnBeep;

  // The program file's full path and name.
  static QString ExeName();

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void Adopt(TForm* form);
  bool DeliverInput(QObject* receiver, QEvent* event);
  static void ShowReadOnly(QLineEdit& edit);

  QPointer<TForm> FMainForm;
  std::vector<QPointer<TForm>> FForms;
  bool FTerminated = false;
  bool FRunning = false;
  int FInputDepth = 0;
};

// The application object (nullptr when the QApplication is not ours or
// does not exist).
TApplication* Application();

// Hands an exception caught outside Qt's event delivery (a timer fired by
// the test clock, a handler run by hand) to the one catch point; without
// an application object it is raised again.
void HandleApplicationException(std::exception_ptr Error);

}  // namespace tarvel::ui
