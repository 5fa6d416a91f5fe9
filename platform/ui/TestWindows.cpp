#include "platform/ui/TestWindows.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdlib>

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

}  // namespace

void EnsureApplication() {
  if (!QApplication::instance()) {
    GPrevious = qInstallMessageHandler(FilterMessages);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "tarvel_tests";
    static char* argv[] = {name, nullptr};
    new TApplication(argc, argv);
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
