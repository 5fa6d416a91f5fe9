#pragma once
// What tests and benchmarks of windows need beside the answers of
// ModalRun.h and the test clock of Timer.h: the application object on the
// offscreen platform, controls found by name, and a picture of a window
// saved for people to look at. Compiled into the windows library, so it
// names nothing of Qt's test library; the helpers that drive the mouse and
// the keyboard are in TestSupport.h, which only the tests include.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <ostream>
#include <stdexcept>

// GoogleTest prints Qt texts as text in its failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace tarvel::ui::testing {

// Creates the QApplication once (offscreen unless QT_QPA_PLATFORM says
// otherwise), in Spanish as the program runs (InstallSpanishLocale), and
// turns strict modal runs on. Safe to call repeatedly.
void EnsureApplication();

// The control named Name inside Root (Root itself when it has the name).
// Throws std::runtime_error naming the control when there is none of the
// wanted class.
QWidget* FindControl(QWidget& root, const QString& name);
template <class T>
T* Find(QWidget& root, const QString& name) {
  QWidget* w = FindControl(root, name);
  if (auto* t = qobject_cast<T*>(w)) return t;
  throw std::runtime_error("control " + name.toStdString() + " is not a " +
                           T::staticMetaObject.className());
}

// Saves a PNG of Window as "<Name>.png" in the folder "screens" of the
// current folder (the test build folder); returns the file's path.
QString SaveWindowPicture(QWidget& window, const QString& name);

// Processes pending events (posted calls, deferred frees).
void ProcessEvents();

}  // namespace tarvel::ui::testing
