/*
 * Keeps one wait window for the program and lets a long operation look for user input while it
 * runs. ShowReportWait makes or reuses the window held by ReportWaitWindow, and CloseReportWait
 * empties that holder before closing it. TakeWaitingInput is independent of them: it runs the
 * event queue under a temporary application-wide filter and answers what the filter caught.
 */
#include "app/reports/ui/ReportWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "app/records/ui/ImageLoadForm.h"

namespace tarvel::reports {

TReportWaitForm::TReportWaitForm(QWidget* owner) : ui::TForm(owner) {
  setObjectName(QStringLiteral("ReportWaitForm"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  Label = new QLabel(this);
  Label->setObjectName(QStringLiteral("Label1"));
  Label->setAlignment(Qt::AlignCenter);
  Label->setFrameStyle(QFrame::Box | QFrame::Plain);
  Label->setMargin(12);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Label);
  resize(360, 52);
}

// A QPointer turns null by itself when the window is destroyed, so callers need only test it. The
// reference lets them replace the held window.
QPointer<TReportWaitForm>& ReportWaitWindow() {
  static QPointer<TReportWaitForm> window;
  return window;
}

void ShowReportWait(const std::string& Text) {
  QPointer<TReportWaitForm>& w = ReportWaitWindow();
  if (!w) w = ui::TForm::Create<TReportWaitForm>(nullptr);
  w->Label->setText(QString::fromStdString(Text));
  w->adjustSize();
  w->Show();
  w->raise();
  // repaint() draws within this call; update() would only queue the paint, which would not come
  // while the caller keeps the main thread busy.
  w->repaint();
}

void CloseReportWait() {
  // The variable forgets the window first: a run that follows before the
  // freed window is gone makes a new one.
  QPointer<TReportWaitForm> w = ReportWaitWindow();
  ReportWaitWindow() = nullptr;
  // FormCloseQuery refuses an ordinary close while FMayClose is false.
  if (w) records::ForceCloseForm(w.data());
}

namespace {

class TWaitingInputWatch : public QObject {
 public:
  explicit TWaitingInputWatch(QWidget* Window) : FWindow(Window) {}
  bool Seen = false;

 protected:
  // The filter sees the events of the whole application. Receivers that are not widgets, and
  // widgets outside FWindow, pass through untouched; FWindow is tested because the window may be
  // destroyed while events are being handled.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const bool key = Event->type() == QEvent::KeyPress;
    const bool click = Event->type() == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton;
    auto* widget = qobject_cast<QWidget*>(Watched);
    if ((key || click) && widget && FWindow && (widget == FWindow || FWindow->isAncestorOf(widget))) {
      Seen = true;
      return true;  // taken off the queue
    }
    return false;
  }

 private:
  QPointer<QWidget> FWindow;
};

}  // namespace

// Other pending events, such as paints and timers, are delivered as usual, so their handlers run
// inside this call and the caller must be ready for that. Socket events stay waiting.
bool TakeWaitingInput(QWidget* Window) {
  TWaitingInputWatch watch(Window);
  qApp->installEventFilter(&watch);
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  qApp->removeEventFilter(&watch);
  return watch.Seen;
}

}  // namespace tarvel::reports

#include "moc_ReportWait.cpp"
