/*
 * Gives the program free functions over Qt's application-wide services: desktop opener, locale,
 * clipboard, screen, windows and hint. The hint and the replacement opener are global state kept
 * here; the rest is asked of Qt at each call. The clipboard functions need the application object
 * to exist first.
 */
#include "platform/ui/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

#include "platform/ui/Form.h"

namespace tarvel::ui {
namespace {
QString GHint;
std::function<bool(const QString&)> GShellOpener;
}

bool ShellOpen(const QString& target) {
  if (GShellOpener) return GShellOpener(target);
  return QDesktopServices::openUrl(QUrl(target));
}
namespace testing {
void SetShellOpener(std::function<bool(const QString& target)> opener) { GShellOpener = std::move(opener); }
}  // namespace testing

bool InstallSpanishLocale() {
  static QTranslator* translator = nullptr;
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  // The default locale is set again on every call, but the translator is installed once. It is
  // remembered only after success, so a failed call can be retried.
  if (translator) return true;
  auto* t = new QTranslator(qApp);
  if (!t->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Its parent qApp would otherwise keep the unused translator until the application ends.
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  translator = t;
  return true;
}

QString ClipboardText() { return QGuiApplication::clipboard()->text(); }
void SetClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }
void ClearClipboard() { QGuiApplication::clipboard()->clear(); }

int ScreenWidth() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}
int ScreenHeight() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}
int ScreenPixelsPerInch() {
  QScreen* s = QGuiApplication::primaryScreen();
  // The fraction is dropped, so 96.9 gives 96.
  return s ? static_cast<int>(s->logicalDotsPerInch()) : 96;
}

std::vector<TForm*> ScreenForms() {
  std::vector<TForm*> forms;
  // allWidgets also covers child widgets, so a form placed inside another window is listed too.
  for (QWidget* w : QApplication::allWidgets()) {
    if (auto* f = qobject_cast<TForm*>(w)) forms.push_back(f);
  }
  return forms;
}

TForm* ScreenActiveForm() {
  if (auto* f = qobject_cast<TForm*>(QApplication::activeWindow())) return f;
  // When the active window is not a TForm, a visible modal form is preferred over other visible
  // ones.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* f = qobject_cast<TForm*>(w); f && f->isVisible() && f->isModal()) return f;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* f = qobject_cast<TForm*>(w); f && f->isVisible()) return f;
  }
  return nullptr;
}

QWidget* ScreenActiveControl() {
  TForm* f = ScreenActiveForm();
  return f ? f->ActiveControl() : nullptr;
}

QString ApplicationHint() { return GHint; }
QString ApplicationLongHint() {
  qsizetype bar = GHint.indexOf('|');
  // Cuts at the first bar: "Save|Saves the file" gives "Saves the file", and "a|b|c" gives "b|c".
  return bar < 0 ? GHint : GHint.mid(bar + 1);
}
void SetApplicationHint(const QString& hint) { GHint = hint; }

}  // namespace tarvel::ui
