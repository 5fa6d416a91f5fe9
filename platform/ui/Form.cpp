#include "platform/ui/Form.h"

#include <algorithm>

#include <QAbstractItemView>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <stdexcept>

#include "platform/ui/ApplicationObject.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/SystemMenu.h"

namespace tarvel::ui {

int VirtualKeyOf(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: return 0;
  }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  return s;
}

namespace {

// Runs a window's handler for an event Qt delivered; what leaves it goes to
// the application's catch point here, before it could travel through Qt's
// own frames (which do not unwind).
template <class F>
bool Guarded(F&& handler) {
  if (!Application()) {
    handler();
    return true;
  }
  try {
    handler();
    return true;
  } catch (...) {
    Application()->HandleException(std::current_exception());
    return false;
  }
}

// Whether the focused control takes the key itself rather than leaving it
// to the window's dialog-key handling.
bool ControlTakesKey(const QWidget* control, int key) {
  if (!control) return false;
  switch (key) {
    case VK_RETURN: {
      // A grid that asks for Enter (WantReturns) takes it in its cells and
      // their editors.
      for (const QWidget* w = control; w && !w->isWindow(); w = w->parentWidget()) {
        if (!qobject_cast<const QAbstractItemView*>(w)) continue;
        QVariant want = w->property("WantReturns");
        if (want.isValid()) return want.toBool();
        break;
      }
      bool editor = (qobject_cast<const QPlainTextEdit*>(control) &&
                     !static_cast<const QPlainTextEdit*>(control)->isReadOnly()) ||
                    (qobject_cast<const QTextEdit*>(control) &&
                     !static_cast<const QTextEdit*>(control)->isReadOnly());
      if (!editor) return false;
      QVariant want = control->property("WantReturns");
      return !want.isValid() || want.toBool();
    }
    case VK_ESCAPE: return false;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: return !qobject_cast<const QAbstractButton*>(control);
    default: return true;
  }
}

}  // namespace

TForm::TForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  FSystemMenu = new TSystemMenu(*this);
  qApp->installEventFilter(this);
}

TForm::~TForm() {
  if (qApp) qApp->removeEventFilter(this);
  if (FLoop) FLoop->quit();
}

void TForm::AfterConstruction() {
  if (!Application()) {
    FormCreate();
    return;
  }
  try {
    FormCreate();
  } catch (...) {
    Application()->HandleException(std::current_exception());
  }
}

namespace {
QPointer<TForm> GActiveForm;
}

TForm* TForm::ActiveForm() { return GActiveForm.data(); }

void TForm::DeliverActivate() {
  if (FActive) return;
  if (GActiveForm && GActiveForm != this) GActiveForm->DeliverDeactivate();
  FActive = true;
  GActiveForm = this;
  FormActivate();
}

void TForm::DeliverDeactivate() {
  if (!FActive) return;
  FActive = false;
  if (GActiveForm == this) GActiveForm = nullptr;
  FormDeactivate();
}

QPointer<TForm> TForm::BeginModalActivation() {
  QPointer<TForm> previous(GActiveForm);
  if (previous) previous->DeliverDeactivate();
  return previous;
}

void TForm::EndModalActivation(const QPointer<TForm>& previous) {
  if (!previous || !previous->isVisible()) return;
  previous->activateWindow();
  previous->DeliverActivate();
}

void TForm::Free() {
  if (FFreeing) return;
  FFreeing = true;
  FormDestroy();
  for (TForm* owned : findChildren<TForm*>(QString(), Qt::FindDirectChildrenOnly)) owned->Free();
  delete this;
}

void TForm::Release() {
  QMetaObject::invokeMethod(this, [this] { Free(); }, Qt::QueuedConnection);
}

void TForm::Show() { show(); }
void TForm::Hide() { hide(); }

namespace {

// The system menu's strip, and windows that size themselves when shown,
// can make a window reach past the screen's edge: it moves back in (frame
// included), as far as its size lets it, and a window that may be resized
// and is still too large for the screen is made smaller to fit. Before the
// desktop has framed a window its title bar is not known: it counts as
// kTitleBarAllowance pixels.
constexpr int kTitleBarAllowance = 24;

void KeepOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !window.isWindow()) return;
  // The desktop fits a maximised window itself.
  if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  const QRect r = screen->availableGeometry();
  QRect frame = window.frameGeometry();
  const int title = std::max(0, kTitleBarAllowance - (window.geometry().top() - frame.top()));
  const int extraWidth = frame.width() - window.width();
  const int extraHeight = frame.height() - window.height() + title;
  const int width = std::max(window.minimumWidth(), std::min(window.width(), r.width() - extraWidth));
  const int height = std::max(window.minimumHeight(), std::min(window.height(), r.height() - extraHeight));
  if (width != window.width() || height != window.height()) window.resize(width, height);
  frame = window.frameGeometry();
  const QRect outer = frame.adjusted(0, -title, 0, 0);
  int x = outer.x(), y = outer.y();
  if (outer.right() > r.right()) x = r.right() - outer.width() + 1;
  if (outer.bottom() > r.bottom()) y = r.bottom() - outer.height() + 1;
  x = std::max(x, r.x());
  y = std::max(y, r.y());
  // A window's position is its frame's.
  if (x != outer.x() || y != outer.y()) window.move(x, y + title);
}

}  // namespace

void TForm::showEvent(QShowEvent* event) {
  const bool first = !FPlaced;
  if (!FPlaced) {
    FPlaced = true;
    FSystemMenu->MakeRoom();
    if (FPosition == poScreenCenter) {
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = screen->availableGeometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
      }
    }
  }
  if (!event->spontaneous()) Guarded([this] { FormShow(); });
  if (first) KeepOnScreen(*this);
  QWidget::showEvent(event);
}

void TForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FSystemMenu->PlaceButton();
}

bool TForm::event(QEvent* event) {
  // A modal window being open keeps the activation with it: the window
  // under it is activated again when the modal run ends. A window the
  // modal window owns (opened from it, in front of it) is activated as
  // usual.
  if (event->type() == QEvent::WindowActivate) {
    QWidget* modal = QApplication::activeModalWidget();
    bool owned = false;
    for (QWidget* w = parentWidget(); w && modal && !owned; w = w->parentWidget()) owned = w == modal;
    if (!modal || modal == this || owned) Guarded([this] { DeliverActivate(); });
  }
  if (event->type() == QEvent::WindowDeactivate) Guarded([this] { DeliverDeactivate(); });
  return QWidget::event(event);
}

void TForm::closeEvent(QCloseEvent* event) {
  // Closing from the window manager goes through Close; Close hides the
  // window itself when the close is accepted.
  event->ignore();
  Guarded([this] { Close(); });
}

void TForm::Close() {
  if (FModal) {
    if (FModalResult == mrNone) SetModalResult(mrCancel);
    else CloseModal();
    return;
  }
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) return;
  TCloseAction action = TCloseAction::caHide;
  FormClose(action);
  if (action != TCloseAction::caNone && Application() && Application()->MainForm() == this) {
    Application()->Terminate();
  }
  switch (action) {
    case TCloseAction::caNone: return;
    case TCloseAction::caHide: hide(); return;
    case TCloseAction::caMinimize: showMinimized(); return;
    case TCloseAction::caFree:
      hide();
      Release();
      return;
  }
}

void TForm::SetModalResult(int result) {
  FModalResult = result;
  if (FModal && result != mrNone) CloseModal();
}

void TForm::EndModalRun() {
  if (FLoop) FLoop->quit();
}

void TForm::CloseModal() {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    FModalResult = mrNone;
    return;
  }
  TCloseAction action = TCloseAction::caHide;
  FormClose(action);
  if (action == TCloseAction::caNone) {
    FModalResult = mrNone;
    return;
  }
  FModalCloseAction = action;
  if (FLoop) FLoop->quit();
}

int TForm::ShowModal() {
  if (isVisible() || FModal) throw std::logic_error("Cannot make a visible window modal");
  auto answer = TakeModalAnswer(*this);
  FModal = true;
  FModalResult = mrNone;
  FModalCloseAction = TCloseAction::caHide;
  QPointer<TForm> previous = BeginModalActivation();
  setWindowModality(Qt::ApplicationModal);
  show();
  activateWindow();
  DeliverActivate();
  QPointer<TForm> self(this);
  try {
    if (answer) {
      QApplication::processEvents();
      int result = (*answer)(*this);
      if (self && FModalResult == mrNone && result != mrNone) SetModalResult(result);
    } else {
      QEventLoop loop;
      FLoop = &loop;
      if (!(Application() && Application()->Terminated())) loop.exec();
      if (self) FLoop = nullptr;
      // A terminate request ends the run as a cancel.
      if (self && FModalResult == mrNone) FModalResult = mrCancel;
    }
  } catch (...) {
    if (self) {
      FModal = false;
      FLoop = nullptr;
      hide();
      setWindowModality(Qt::NonModal);
      DeliverDeactivate();
    }
    EndModalActivation(previous);
    throw;
  }
  if (!self) {
    EndModalActivation(previous);
    return mrCancel;
  }
  int result = FModalResult;
  FModal = false;
  hide();
  setWindowModality(Qt::NonModal);
  DeliverDeactivate();
  EndModalActivation(previous);
  if (FModalCloseAction == TCloseAction::caFree) Release();
  return result;
}

QWidget* TForm::ActiveControl() const {
  QWidget* w = focusWidget();
  return (w && w != this && w->window() == this) ? w : nullptr;
}

void TForm::SetActiveControl(QWidget* control) {
  if (control) control->setFocus(Qt::OtherFocusReason);
}

void TForm::SelectNext(bool forward) {
  if (!ActiveControl()) {
    // From no focus the first (or last) tab stop takes it.
    QWidget* w = nextInFocusChain();
    while (w && w != this) {
      if (w->window() == this && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        if (forward) {
          w->setFocus(Qt::TabFocusReason);
          return;
        }
      }
      w = w->nextInFocusChain();
    }
  }
  focusNextPrevChild(forward);
}

std::intptr_t TForm::Perform(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
  if (message == WM_SYSCOMMAND) {
    WMSysCommand(static_cast<int>(wParam));
    return 0;
  }
  return HandleMessage(message, wParam, lParam);
}

void TForm::WMSysCommand(int command) {
  switch (command & 0xFFF0) {
    case SC_CLOSE: Close(); break;
    case SC_MINIMIZE: showMinimized(); break;
    case SC_MAXIMIZE: showMaximized(); break;
    case SC_RESTORE: showNormal(); break;
    default: break;
  }
}

bool TForm::DialogKey(int key, TShiftState shift) {
  if (shift & ssAlt) return false;
  QWidget* focused = ActiveControl();
  switch (key) {
    case VK_RETURN: {
      if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
        if (button->isEnabled()) {
          button->click();
          return true;
        }
      }
      for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->window() == this && b->isDefault() && b->isVisible() && b->isEnabled()) {
          b->click();
          return true;
        }
      }
      return false;
    }
    case VK_ESCAPE:
      for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        if (b->window() == this && b->property("Cancel").toBool() && b->isVisible() && b->isEnabled()) {
          b->click();
          return true;
        }
      }
      return false;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (shift & ssCtrl) return false;
      if (qobject_cast<QAbstractButton*>(focused)) {
        SelectNext(key == VK_RIGHT || key == VK_DOWN);
        return true;
      }
      return false;
    default: return false;
  }
}

bool TForm::RouteKey(QWidget* receiver, int key, TShiftState shift) {
  QPointer<TForm> self(this);
  QWidget* focused = ActiveControl();
  if (!ControlTakesKey(focused, key)) {
    if (DialogKey(key, shift)) return true;
    if (!self) return true;
  }
  if (!FKeyPreview) return false;
  int k = key;
  FormKeyDown(k, shift);
  if (!self) return true;
  if (k == 0) return true;
  if (k != key) {
    ControlKeyDown(focused, k, shift);
    return true;
  }
  return false;
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
  if (FDelivering || event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (w->window() != this) return false;
  QWidget* focused = ActiveControl();
  if (focused ? w != focused : w != this) return false;
  auto* ke = static_cast<QKeyEvent*>(event);
  int key = VirtualKeyOf(ke->key());
  if (key == 0 || key == VK_TAB) return false;
  QPointer<TForm> self(this);
  QPointer<QWidget> receiver(w);
  bool routed = false;
  if (!Guarded([&] { routed = RouteKey(w, key, ShiftStateOf(ke->modifiers())); })) return true;
  if (routed) return true;
  if (!self || !receiver) return true;
  // The key goes on to the control. It is delivered here, once, so that its
  // travel to the parents (when the control ignores it) does not route it
  // again after the handlers moved the focus.
  std::unique_ptr<QKeyEvent> copy(ke->clone());
  FDelivering = true;
  QApplication::sendEvent(receiver, copy.get());
  if (self) FDelivering = false;
  // The copy has made the whole travel: the original stops here, accepted,
  // or Qt would carry it on to the parents and, once the handlers have
  // taken the focus away (a window that closed), route it to the window a
  // second time.
  event->setAccepted(true);
  return true;
}

}  // namespace tarvel::ui

#include "moc_Form.cpp"
