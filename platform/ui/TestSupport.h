#pragma once
// What tests of windows need to act as a user: the mouse and keyboard
// helpers, on Qt's test library, over the finder and the application of
// TestWindows.h. Only tests and their helpers include it: the windows
// library does not link Qt's test library.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "platform/ui/TestWindows.h"

namespace tarvel::ui::testing {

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

}  // namespace tarvel::ui::testing
