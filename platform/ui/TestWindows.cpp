#include "platform/ui/TestWindows.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>
#include <cstdlib>

#include <unistd.h>

#include "platform/ui/Application.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/ModalRun.h"

namespace tarvel::ui::testing {

namespace {

// The offscreen platform warns about window features it does not have;
// everything else goes to the usual output.
QtMessageHandler GPrevious = nullptr;
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QStringLiteral("This plugin does not support"))) return;
  if (GPrevious) GPrevious(type, context, text);
}

// Qt's raster painting hands parts of its fills and strokes to Qt's global
// thread pool, whose threads wait 30 s for more work before they end. A
// program destroys its application object on the way out, and that joins
// the pool's threads; the tests keep theirs to the end of the process, so
// the threads were still waiting (or ending on their timeout) while the
// process exited and the leak checker stopped every thread to scan it.
// They are joined at exit instead. The pool is taken when the application
// is made: at exit Qt's own pointer to it may already be gone with the
// statics made after that, while the pool itself lives on (the application
// that would free it is never destroyed; were it destroyed, the pool would
// go with it and the pointer here would be null).
QPointer<QThreadPool> GPool;
pid_t GPoolProcess = 0;
void JoinPoolThreads() {
  // A child forked from a test has none of the parent's threads to join.
  if (GPool && ::getpid() == GPoolProcess) GPool->waitForDone();
}

}  // namespace

void EnsureApplication() {
  if (!QApplication::instance()) {
    GPrevious = qInstallMessageHandler(FilterMessages);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "tarvel_tests";
    static char* argv[] = {name, nullptr};
    new TApplication(argc, argv);
    GPool = QThreadPool::globalInstance();
    GPoolProcess = ::getpid();
    std::atexit(JoinPoolThreads);
    // The program runs in Spanish; so do its tests.
    InstallSpanishLocale();
  }
  SetStrictModals(true);
}

QWidget* FindControl(QWidget& root, const QString& name) {
  if (root.objectName() == name) return &root;
  if (auto* w = root.findChild<QWidget*>(name)) return w;
  throw std::runtime_error("no control named " + name.toStdString());
}

QString SaveWindowPicture(QWidget& window, const QString& name) {
  QDir().mkpath(QStringLiteral("screens"));
  QString path = QDir::current().filePath(QStringLiteral("screens/") + name + QStringLiteral(".png"));
  if (!window.grab().save(path, "PNG")) throw std::runtime_error("cannot save " + path.toStdString());
  return path;
}

void ProcessEvents() {
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tarvel::ui::testing
