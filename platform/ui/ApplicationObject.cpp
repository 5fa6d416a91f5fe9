#include "platform/ui/ApplicationObject.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QMouseEvent>
#include <QUrl>
#include <algorithm>
#include <clocale>
#include <stdexcept>

#include "platform/ui/MessageDialog.h"

namespace tarvel::ui {

TApplication* Application() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

void HandleApplicationException(std::exception_ptr Error) {
  if (TApplication* app = Application()) app->HandleException(Error);
  else std::rethrow_exception(Error);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt has set the C library's locale from the environment; numbers are
  // read and written through the program's format record, so the C
  // library's own number form stays the plain one ("10.5") under any LANG.
  std::setlocale(LC_NUMERIC, "C");
}

void TApplication::ShowReadOnly(QLineEdit& edit) {
  // A colour the window gave the field stays.
  if (edit.property("PlatformColorValue").isValid()) return;
  QPalette p = edit.palette();
  const QPalette standard = QApplication::palette(&edit);
  p.setColor(QPalette::Base, edit.isReadOnly() ? standard.color(QPalette::Window) : standard.color(QPalette::Base));
  edit.setPalette(p);
}

TApplication::~TApplication() { DestroyForms(); }

void TApplication::Initialize() {
  HelpFile.clear();
  FTerminated = false;
}

void TApplication::Adopt(TForm* form) {
  FForms.emplace_back(form);
  if (!FMainForm) FMainForm = form;
}

void TApplication::DestroyForms() {
  while (!FForms.empty()) {
    QPointer<TForm> form = FForms.back();
    FForms.pop_back();
    if (form) form->Free();
  }
  FMainForm = nullptr;
}

void TApplication::Run() {
  if (FTerminated) return;
  if (FMainForm) FMainForm->Show();
  if (FTerminated) return;
  FRunning = true;
  exec();
  FRunning = false;
}

void TApplication::Terminate() {
  FTerminated = true;
  // Every modal run still open ends as cancelled, then the main loop.
  for (QWidget* w : topLevelWidgets()) {
    if (auto* form = qobject_cast<TForm*>(w); form && form->IsModal()) form->EndModalRun();
    else if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->isModal())
      dialog->reject();
  }
  if (FRunning) QCoreApplication::exit(0);
}

void TApplication::HandleException(std::exception_ptr Error) {
  if (OnException) OnException(Error);
  else ShowException(Error);
}

void TApplication::ShowException(std::exception_ptr Error) {
  QString text;
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
    text = QStringLiteral("Excepción desconocida");
  }
  MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

bool TApplication::HelpContext(int Context) {
  if (HelpFile.isEmpty()) return false;
  if (OnHelp) return OnHelp(HelpFile, Context);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFile));
}

int TApplication::HelpContextOf(QWidget* Control) {
  for (QWidget* w = Control; w; w = w->parentWidget()) {
    if (const int context = w->property("HelpContext").toInt()) return context;
    // Focus on a page control's tabs: the current page speaks for it.
    if (auto* pages = qobject_cast<QTabWidget*>(w); pages && pages->currentWidget() && Control != w &&
                                                   !pages->currentWidget()->isAncestorOf(Control)) {
      if (const int context = pages->currentWidget()->property("HelpContext").toInt()) return context;
    }
    if (w->isWindow()) break;
  }
  return 0;
}

void TApplication::Beep() {
  if (OnBeep) OnBeep();
  else QApplication::beep();
}

QString TApplication::ExeName() {
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool TApplication::DeliverInput(QObject* receiver, QEvent* event) {
  TMsg msg;
  msg.Receiver = receiver;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      msg.Message = event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
      msg.WParam = VirtualKeyOf(static_cast<QKeyEvent*>(event)->key());
      break;
    case QEvent::MouseMove: msg.Message = WM_MOUSEMOVE; break;
    case QEvent::MouseButtonPress:
      msg.Message = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton ? WM_RBUTTONDOWN
                                                                                  : WM_LBUTTONDOWN;
      break;
    case QEvent::MouseButtonRelease: msg.Message = WM_LBUTTONUP; break;
    case QEvent::Wheel: msg.Message = WM_MOUSEWHEEL; break;
    default: return false;
  }
  bool handled = false;
  OnMessage(msg, handled);
  // A key that types a character also sends the character, as the
  // platform's message translation does.
  if (!handled && event->type() == QEvent::KeyPress && OnMessage) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (!text.isEmpty() && text.at(0).isPrint()) {
      TMsg chr = msg;
      chr.Message = WM_CHAR;
      chr.WParam = text.at(0).unicode();
      OnMessage(chr, handled);
    }
  }
  return handled;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    if (event->type() == QEvent::ReadOnlyChange) {
      if (auto* edit = qobject_cast<QLineEdit*>(receiver)) ShowReadOnly(*edit);
    }
    if (event->type() == QEvent::FocusIn) {
      // AutoSelect: an edit the focus comes to selects its whole text, so
      // that what is typed next replaces it; a click keeps its caret, and
      // a closing pop-up menu gives back the selection it found.
      QPointer<QLineEdit> edit(qobject_cast<QLineEdit*>(receiver));
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      const bool result = QApplication::notify(receiver, event);
      if (edit && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) edit->selectAll();
      return result;
    }
    const bool input = receiver->isWidgetType() &&
                       (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                        event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress ||
                        event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Wheel);
    if (!input) return QApplication::notify(receiver, event);
    // A key or click travels through several receivers (the window's key
    // routing, the parents of a control that ignores it): only the first
    // delivery is one input message.
    if (FInputDepth == 0 && OnMessage && DeliverInput(receiver, event)) return true;
    const bool help = FInputDepth == 0 && event->type() == QEvent::KeyPress &&
                      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
                      (static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    QPointer<QWidget> keyReceiver(help ? static_cast<QWidget*>(receiver) : nullptr);
    bool result;
    {
      ++FInputDepth;
      struct TDepth {
        int& Depth;
        ~TDepth() { --Depth; }
      } depth{FInputDepth};
      result = QApplication::notify(receiver, event);
    }
    // F1: the focused control's help, once the window has handled the key
    // (its handlers may have moved the focus or closed the window).
    if (help) {
      QWidget* target = focusWidget();
      if (!target) target = keyReceiver;
      if (const int context = HelpContextOf(target)) HelpContext(context);
    }
    return result;
  } catch (...) {
    HandleException(std::current_exception());
    return true;
  }
}

}  // namespace tarvel::ui

#include "moc_ApplicationObject.cpp"
