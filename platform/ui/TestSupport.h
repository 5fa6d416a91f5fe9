#pragma once
// What tests of windows need beyond the answers of ModalRun.h and the test
// clock of Timer.h: the application object on the offscreen platform,
// controls found by name, and a picture of a window saved for people to
// look at.

#include <QString>
#include <QStringList>
// Qt's test library is there only in a build with the tests: the library's
// own unit (TestSupport.cpp) is also compiled without it, and the helpers
// that drive the mouse and the keyboard are left out there.
#if __has_include(<QTest>)
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#define TARVEL_HAS_QTEST 1
#endif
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

#ifdef TARVEL_HAS_QTEST
// A left click in the middle of the control named Name inside Root, as a
// user gives it (a disabled or hidden control ignores it).
inline void ClickControl(QWidget& root, const QString& name) {
  QWidget* w = FindControl(root, name);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// A double click on Widget at Pos (its middle when null), as a user gives
// it: a click, then the second press, reported as a double click, and its
// release.
inline void DoubleClick(QWidget* widget, QPoint pos = QPoint()) {
  if (pos.isNull()) pos = widget->rect().center();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
  QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

// Focuses the control named Name inside Root and types Text into it key
// by key.
inline void TypeInto(QWidget& root, const QString& name, const QString& text) {
  QWidget* w = FindControl(root, name);
  w->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(w, text);
}

// Chooses the entry Text in the list of the combo box named Name inside
// Root, as a user does: the list dropped down, the entry made current and
// Enter pressed (the box then reports it activated). Throws when the box
// has no such entry.
inline void ChooseItem(QWidget& root, const QString& name, const QString& text) {
  auto* box = qobject_cast<QComboBox*>(FindControl(root, name));
  if (!box) throw std::runtime_error("control " + name.toStdString() + " is not a QComboBox");
  const int at = box->findText(text);
  if (at < 0) throw std::runtime_error(name.toStdString() + " has no entry " + text.toStdString());
  box->showPopup();
  box->view()->setCurrentIndex(box->model()->index(at, box->modelColumn(), box->rootModelIndex()));
  QTest::keyClick(box->view(), Qt::Key_Return);
}

// Right-clicks Control at At and chooses the entry Caption in the pop-up
// menu it opens, by the keys, as a user does; a menu without the entry is
// closed with Escape. The menu may run its own loop (the choice is then
// made from inside it) or stay open after the click. Returns whether the
// entry was chosen.
inline bool ChoosePopupEntry(QWidget& control, const QString& caption, QPoint at = QPoint(4, 4)) {
  bool chosen = false, tried = false;
  const auto choose = [&chosen, &tried, caption] {
    tried = true;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions())
      if (a->text() == caption) {
        menu->setActiveAction(a);
        chosen = true;
      }
    QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
  };
  QTimer inside;
  inside.setSingleShot(true);
  QObject::connect(&inside, &QTimer::timeout, choose);
  inside.start(0);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, control.mapToGlobal(at));
  QApplication::sendEvent(&control, &event);
  if (!tried) {
    inside.stop();
    choose();
  }
  return chosen;
}
#endif

// Saves a PNG of Window as "<Name>.png" in the folder "screens" of the
// current folder (the test build folder); returns the file's path.
QString SaveWindowPicture(QWidget& window, const QString& name);

// Processes pending events (posted calls, deferred frees).
void ProcessEvents();

}  // namespace tarvel::ui::testing
